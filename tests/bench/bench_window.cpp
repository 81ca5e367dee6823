// Times the purge of 120,000 files through the real window (offscreen
// platform, Execute clicked, the boxes answered) against the command line on
// an identical copy of the base, best of a few turns each.
//
//   bench_window [parent folder of the temporary tree]
//   bench_window --template FOLDER [--turns N]   keeps the base written in
//                                                FOLDER for later runs (profiling)
//
// The base: 100,000 images and 20,000 letters, half of each named by a row;
// images and letters are purged in delete mode. The window is timed from the
// click to its return (the base is connected before); the command line from
// its start to its exit, connecting included.

#include "HalfNamedBase.h"
#include "app/FProgress.h"
#include "app/Main.h"
#include "app/TestDialogs.h"
#include "app/WindowRig.h"
#include "fixtures/DemoBase.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <sys/resource.h>

#ifndef OSTRIVANEL_PROGRAM
#error "OSTRIVANEL_PROGRAM names the program under measure"
#endif

namespace {

constexpr int kImages = 100'000;
constexpr int kLetters = 20'000;
constexpr int kLetterYears = 10;
constexpr int kTurns = 3;

bool copyTree(const QString &from, const QString &to)
{
    QDir(to).removeRecursively();
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), from, to});
    const bool copied =
        cp.waitForFinished(-1) && cp.exitStatus() == QProcess::NormalExit && cp.exitCode() == 0;
    return copied;
}

double milliseconds(const timeval &time)
{
    return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3;
}

// Processor time, user and system, of this process or of its waited-for children.
double processorMs(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
}

// Wall-clock and processor time of one run, in milliseconds; negative when the
// run went wrong.
struct RunTimes {
    double wall = -1;
    double cpu = -1;
};

int countFiles(const QString &folder)
{
    QProcess find;
    find.start(QStringLiteral("find"),
               {folder + QStringLiteral("/Images"), folder + QStringLiteral("/Letters"),
                QStringLiteral("-type"), QStringLiteral("f")});
    find.waitForFinished(-1);
    return int(find.readAllStandardOutput().count('\n'));
}

// The time the window took from the click on Execute to its return.
RunTimes windowRun(const QString &root, const QByteArray &base)
{
    Main::Reset();
    TestDialogs dialogs;
    const QByteArray programFolder = QFile::encodeName(root) + "/Program/";
    QDir().mkpath(QFile::decodeName(programFolder));
    TFMain window(programFolder);
    TProgressDlg progress;
    window.show();
    if (!OpenOptionsPage(window, programFolder, base)) {
        std::fprintf(stderr, "the base could not be opened\n");
        return {};
    }
    window.CBLetters->setChecked(true);
    window.CBImages->setChecked(true);
    window.CBDocs->setChecked(false);
    window.CheckBox1->setChecked(false);
    // The confirmation, the outcome, and no to closing the program.
    dialogs.messageAnswers = {mrYes, mrOk, mrNo};
    QApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = processorMs(RUSAGE_SELF);
    window.BtExecuter->click();
    const RunTimes times{double(clock.nsecsElapsed()) / 1e6, processorMs(RUSAGE_SELF) - cpuBefore};
    window.DbSource.setConnected(false);
    if (dialogs.shown.size() != 3 || !dialogs.messageAnswers.isEmpty()) {
        std::fprintf(stderr, "the window showed %lld boxes:\n", qlonglong(dialogs.shown.size()));
        for (const TestDialogs::Shown &box : dialogs.shown)
            std::fprintf(stderr, "  %s\n", qPrintable(box.text));
        return {};
    }
    return times;
}

RunTimes commandRun(const QString &root, const QString &base)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = processorMs(RUSAGE_CHILDREN);
    process.start(QStringLiteral(OSTRIVANEL_PROGRAM),
                  {QStringLiteral("purge"), base, QStringLiteral("--images"),
                   QStringLiteral("--letters"), QStringLiteral("--yes")});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "the command line ended with %d:\n%s\n", process.exitCode(),
                     process.readAllStandardError().constData());
        return {};
    }
    return {double(clock.nsecsElapsed()) / 1e6, processorMs(RUSAGE_CHILDREN) - cpuBefore};
}

} // namespace

int main(int argc, char *argv[])
{
    // Everything the program keeps goes below the temporary folder.
    QString parent = QDir::tempPath();
    QString kept;
    int turns = kTurns;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument = argv[i];
        if (argument == "--template" && i + 1 < argc)
            kept = QFile::decodeName(argv[++i]);
        else if (argument == "--turns" && i + 1 < argc)
            turns = std::max(1, QByteArray(argv[++i]).toInt());
        else
            parent = QFile::decodeName(argument);
    }
    auto dir = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/bench_window-XXXXXX"));
    if (!dir->isValid())
        return 1;
    const QString root = dir->path();
    const QByteArray rootBytes = QFile::encodeName(root);
    qputenv("HOME", rootBytes + "/home");
    qputenv("XDG_CONFIG_HOME", rootBytes + "/config");
    qputenv("XDG_DATA_HOME", rootBytes + "/data");
    qputenv("XDG_STATE_HOME", rootBytes + "/state");
    qputenv("OSTRIVANEL_ENGINE_CFG", rootBytes + "/engine.cfg");
    qputenv("LC_ALL", "C.UTF-8");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QString templateBase = kept.isEmpty() ? root + QStringLiteral("/Template") : kept;
    if (!QFileInfo::exists(templateBase + QStringLiteral("/Images.db"))) {
        QElapsedTimer writing;
        writing.start();
        const QString error = WriteBase(QFile::encodeName(templateBase),
                                        HalfNamedBase(kImages, kLetters, kLetterYears));
        if (!error.isEmpty()) {
            std::fprintf(stderr, "fixture: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("Base written in %.1f s\n", double(writing.elapsed()) / 1000.0);
    }
    std::printf("Base: %d images and %d letters, half of each named by a row\n", kImages, kLetters);
    std::fflush(stdout);

    const int expectedLeft = (kImages + kLetters) / 2;
    RunTimes bestWindow{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    RunTimes bestCommand = bestWindow;
    const auto keepBest = [](RunTimes &best, const RunTimes &run) {
        if (run.wall >= 0) {
            best.wall = std::min(best.wall, run.wall);
            best.cpu = std::min(best.cpu, run.cpu);
        }
    };
    bool exact = true;
    const QString base = root + QStringLiteral("/Cabinet");
    for (int turn = 0; turn < turns; ++turn) {
        if (!copyTree(templateBase, base))
            return 1;
        const RunTimes window = windowRun(root, QFile::encodeName(base) + '/');
        exact = exact && window.wall >= 0 && countFiles(base) == expectedLeft;
        if (!copyTree(templateBase, base))
            return 1;
        const RunTimes command = commandRun(root, base);
        exact = exact && command.wall >= 0 && countFiles(base) == expectedLeft;
        std::printf("turn %d: window %.0f ms (processor %.0f ms), command line %.0f ms "
                    "(processor %.0f ms)\n",
                    turn + 1, window.wall, window.cpu, command.wall, command.cpu);
        std::fflush(stdout);
        keepBest(bestWindow, window);
        keepBest(bestCommand, command);
    }
    if (!exact) {
        std::printf("WRONG: a run failed or left other files than the named ones\n");
        return 1;
    }
    const double ratio = bestWindow.wall / bestCommand.wall;
    std::printf("Window %.0f ms (processor %.0f ms), command line %.0f ms (processor %.0f ms), "
                "best of %d each; %d files examined, %d left\n",
                bestWindow.wall, bestWindow.cpu, bestCommand.wall, bestCommand.cpu, turns,
                kImages + kLetters, expectedLeft);
    std::printf("Ratio window / command line: %.2f (processor time: %.2f); goal <= 1.3: %s\n",
                ratio, bestWindow.cpu / bestCommand.cpu, ratio <= 1.3 ? "met" : "NOT MET");
    return 0;
}
