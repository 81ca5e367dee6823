// Times moves to a backup on another disk: the base on one ext4 file system,
// the backup on a second, each made from an image file on a loop device (made
// and removed here), as a USB disk or a second volume is. For each size of
// base, on fresh copies, each printed as soon as it is measured (3 and 4 first):
//   1. ostrivanel-purge purge BASE --images --letters --move BACKUP --yes
//   2. ostrivanel-purge restore JOURNAL (the journal of 1)
//   3. the durable floor: cp -p of the same files, sync -f of the backup, rm
//      of them, sync -f of the base (every copy on disk before its source goes)
//   4. mv of the same files
// 1 and 2 run again under strace -f -c for their flushes (fsync, fdatasync,
// syncfs) and system calls per file; their peak memory is the child's own
// (getrusage).
//
//   bench_disks [--sizes 10000,100000,200000] [--years 23] [parent folder of the temporary tree]
//
// --years: the years of letters, each a folder of twelve month folders.
//
// Needs root, losetup and mkfs.ext4; where a loop device cannot be had it says
// so and uses two folders of the parent folder's file system instead. The
// base: half images (one in ten filed in sub-folders, which stay), half
// letters filed by year and month, every other file named by a row; each file
// holds its own path (a few bytes), so that the figures are the cost per file.

#include "HalfNamedBase.h"
#include "RunQuietly.h"
#include "StraceSummary.h"
#include "fixtures/DemoBase.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef OSTRIVANEL_PROGRAM
#error "OSTRIVANEL_PROGRAM names the program under measure"
#endif

extern char **environ;

namespace {

const QList<int> kDefaultSizes{10'000, 100'000, 200'000};

QString locale(double value, int decimals = 0)
{
    return QLocale(QLocale::English).toString(value, 'f', decimals);
}

struct ChildRun {
    bool ok = false;
    double ms = 0;
    double cpuMs = 0;
    double peakMb = 0;
};

// Runs a command as a child of this process, with the environment given, and
// takes its wall-clock time and, from the kernel, its processor time and peak
// memory. Its output goes to a file, as a terminal's would go to a screen.
ChildRun timedChild(const QStringList &givenCommand, const QStringList &environment,
                    const QString &outputFile)
{
    // A child of this process starts as a copy of it, whose size the kernel
    // counts in the child's peak: /usr/bin/time, small, starts the command
    // instead and tells its own peak.
    const QString peakFile = outputFile + QStringLiteral(".peak");
    QFile::remove(peakFile);
    const bool timeTool = QFile::exists(QStringLiteral("/usr/bin/time"));
    const QStringList command =
        timeTool ? QStringList{QStringLiteral("/usr/bin/time"), QStringLiteral("-f"),
                               QStringLiteral("%M"), QStringLiteral("-o"), peakFile} +
                       givenCommand
                 : givenCommand;
    std::vector<QByteArray> argBytes;
    for (const QString &argument : command)
        argBytes.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &bytes : argBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes;
    for (const QString &entry : environment)
        envBytes.push_back(entry.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &bytes : envBytes)
        envp.push_back(bytes.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray output = QFile::encodeName(outputFile);
    posix_spawn_file_actions_addopen(&actions, 1, output.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ChildRun run;
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.ms = double(clock.nsecsElapsed()) / 1e6;
    const auto ms = [](const timeval &time) {
        return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3;
    };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.peakMb = double(usage.ru_maxrss) / 1024.0;
    QFile peak(peakFile);
    if (timeTool && peak.open(QIODevice::ReadOnly)) {
        // The last line: a command that failed is said on the first.
        const QList<QByteArray> lines = peak.readAll().trimmed().split('\n');
        bool ok = false;
        const double kilobytes = lines.last().toDouble(&ok);
        if (ok)
            run.peakMb = kilobytes / 1024.0;
    }
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.ok) {
        QFile said(outputFile);
        said.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "%s: exit %d\n%s\n", qPrintable(givenCommand.join(u' ')),
                     WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                     said.read(4000).constData());
    }
    return run;
}

// Two file systems for the base and the backup: ext4 on loop devices where
// they can be had, else two folders of the parent's.
class Disks {
public:
    Disks(const QString &root, int maxFiles) : m_root(root)
    {
        m_base = root + QStringLiteral("/base-fs");
        m_backup = root + QStringLiteral("/backup-fs");
        QDir().mkpath(m_base);
        QDir().mkpath(m_backup);
        QString why;
        if (::geteuid() != 0)
            why = QStringLiteral("not root");
        else if (QStandardPaths::findExecutable(QStringLiteral("losetup")).isEmpty() ||
                 QStandardPaths::findExecutable(QStringLiteral("mkfs.ext4")).isEmpty())
            why = QStringLiteral("losetup or mkfs.ext4 missing");
        else
            why = makeLoopFileSystems(maxFiles);
        if (!why.isEmpty()) {
            std::printf("Loop devices cannot be used here (%s): the base and the backup are two "
                        "folders of the parent folder's file system instead\n",
                        qPrintable(why));
        }
    }
    ~Disks()
    {
        for (const QString &mountPoint : std::as_const(m_mounted))
            RunQuietly(QStringLiteral("umount"), {mountPoint});
        for (const QString &device : std::as_const(m_devices))
            RunQuietly(QStringLiteral("losetup"), {QStringLiteral("-d"), device});
        for (const QString &image : std::as_const(m_images))
            QFile::remove(image);
    }
    Disks(const Disks &) = delete;
    Disks &operator=(const Disks &) = delete;

    bool onLoopDevices() const { return m_mounted.size() == 2; }
    QString baseFileSystem() const { return m_base; }
    QString backupFileSystem() const { return m_backup; }

private:
    // An empty text when both are mounted, else why not.
    QString makeLoopFileSystems(int maxFiles)
    {
        // One inode and two blocks of 4 KiB for each file of the biggest base,
        // with room for the folders, the journal and ext4's own.
        const qint64 inodes = qint64(maxFiles) + 50'000;
        const qint64 bytes = qint64(maxFiles) * 8192 + (512ll << 20);
        for (const QString &mountPoint : {m_base, m_backup}) {
            const QString image = mountPoint + QStringLiteral(".img");
            QFile file(image);
            if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes))
                return QStringLiteral("cannot make %1").arg(image);
            file.close();
            m_images.append(image);
            QByteArray device;
            if (!RunQuietly(QStringLiteral("losetup"),
                            {QStringLiteral("--find"), QStringLiteral("--show"), image},
                            QProcessEnvironment::systemEnvironment(), &device))
                return QStringLiteral("losetup failed");
            m_devices.append(QString::fromLocal8Bit(device.trimmed()));
            // Inode tables and the journal written now, not by the kernel
            // in the background while the clocks run.
            if (!RunQuietly(QStringLiteral("mkfs.ext4"),
                            {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-N"),
                             QString::number(inodes), QStringLiteral("-E"),
                             QStringLiteral("lazy_itable_init=0,lazy_journal_init=0"),
                             m_devices.last()}))
                return QStringLiteral("mkfs.ext4 failed");
            if (!RunQuietly(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("ext4"),
                                                      m_devices.last(), mountPoint}))
                return QStringLiteral("mount failed");
            m_mounted.append(mountPoint);
        }
        return {};
    }

    QString m_root;
    QString m_base;
    QString m_backup;
    QStringList m_images;
    QStringList m_devices;
    QStringList m_mounted;
};

// The files below folder, relative to it, sorted; the journals at the root of
// a backup aside.
QList<QByteArray> filesBelow(const QString &folder)
{
    QList<QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const qsizetype prefix = QFile::encodeName(folder).size() + 1;
    while (it.hasNext()) {
        const QByteArray path = QFile::encodeName(it.next()).mid(prefix);
        if (!path.contains('/') && path.endsWith(".csv"))
            continue;
        files.append(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Road {
    ChildRun run;
    StraceSummary trace;
    bool exact = false;
};

struct SizeFigures {
    int files = 0;
    int goes = 0;
    Road purge;
    Road restore;
    Road floor;
    Road mv;
    qint64 journalLines = 0;
    qint64 journalBytes = 0;
};

// Each road is printed as soon as it is measured: the big sizes take long.
void printRun(const char *label, const Road &road)
{
    std::printf("  %-34s %9.2f s (processor %.2f s), peak %.1f MB, %s\n", label, road.run.ms / 1e3,
                road.run.cpuMs / 1e3, road.run.peakMb,
                road.exact ? "right files" : "WRONG FILES OR FAILED");
    std::fflush(stdout);
}

void printTrace(const char *label, const StraceSummary &trace, int goes)
{
    std::printf("  %-34s %.1f system calls per file that goes; fsync %lld, fdatasync %lld, "
                "syncfs %lld\n   ",
                label, double(trace.total) / goes, trace.callsOf(QStringLiteral("fsync")),
                trace.callsOf(QStringLiteral("fdatasync")),
                trace.callsOf(QStringLiteral("syncfs")));
    for (qsizetype i = 0; i < std::min<qsizetype>(8, trace.byCall.size()); ++i)
        std::printf(" %s %lld", qPrintable(trace.byCall[i].first), trace.byCall[i].second);
    std::printf("\n");
    std::fflush(stdout);
}

class Bench {
public:
    Bench(const QString &root, const Disks &disks, int years)
        : m_root(root), m_disks(disks), m_years(years)
    {
        m_base = disks.baseFileSystem() + QStringLiteral("/Base");
        m_backup = disks.backupFileSystem() + QStringLiteral("/Backup");
        m_state = root + QStringLiteral("/state");
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        m_environment.insert(QStringLiteral("XDG_STATE_HOME"), m_state);
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        m_environment.insert(QStringLiteral("OSTRIVANEL_ENGINE_CFG"),
                             root + QStringLiteral("/engine.cfg"));
        m_environment.remove(QStringLiteral("OSTRIVANEL_MSSQL_PASSWORD"));
        m_environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        QDir(root).mkpath(QStringLiteral("home"));
    }

    bool measure(int files, SizeFigures &figures)
    {
        figures.files = files;
        QList<QByteArray> goes;
        const BaseSpec spec = FiledHalfNamedBase(files, &goes, m_years);
        figures.goes = int(goes.size());
        m_template = m_root + QStringLiteral("/Template");
        QDir(m_template).removeRecursively();
        const QString error = WriteBase(QFile::encodeName(m_template), spec);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "fixture: %s\n", qPrintable(error));
            return false;
        }
        m_all = filesBelow(m_template);
        std::sort(goes.begin(), goes.end());
        m_goes = goes;
        const QSet<QByteArray> going(goes.cbegin(), goes.cend());
        m_stays.clear();
        for (const QByteArray &file : std::as_const(m_all)) {
            if (!going.contains(file))
                m_stays.append(file);
        }
        writeLists();
        std::printf("\n%s files (%s go: unreferenced images and letters; %d folders)\n",
                    qPrintable(locale(files)), qPrintable(locale(figures.goes)),
                    int(m_folders.size()));
        std::fflush(stdout);

        bool ok = fresh();
        figures.floor = floorRoad();
        printRun("3. cp -p, sync -f, rm, sync -f", figures.floor);
        ok = fresh() && ok;
        figures.mv = mvRoad();
        printRun("4. mv", figures.mv);
        // The purge, then the restore of its journal.
        ok = fresh() && ok;
        figures.purge = purgeRoad(false);
        printRun("1. purge --move", figures.purge);
        const QString journal = newestJournal();
        countJournal(journal, figures);
        std::printf("  %-34s journal of %s lines, %.1f MB\n", "",
                    qPrintable(locale(double(figures.journalLines))),
                    double(figures.journalBytes) / 1e6);
        figures.restore = restoreRoad(journal, false);
        printRun("2. restore JOURNAL", figures.restore);
        // The same, traced.
        ok = fresh() && ok;
        figures.purge.trace = purgeRoad(true).trace;
        printTrace("1. purge --move, traced", figures.purge.trace, figures.goes);
        figures.restore.trace = restoreRoad(newestJournal(), true).trace;
        printTrace("2. restore, traced", figures.restore.trace, figures.goes);
        QDir(m_base).removeRecursively();
        QDir(m_backup).removeRecursively();
        QDir(m_template).removeRecursively();
        return ok;
    }

private:
    QStringList environment() const { return m_environment.toStringList(); }

    QString listFile(const QString &name) const
    {
        return m_root + QStringLiteral("/lists/") + name;
    }

    // The files that go, NUL-separated: all of them for cp and rm, one list
    // per folder for mv.
    void writeLists()
    {
        QDir(m_root + QStringLiteral("/lists")).removeRecursively();
        QDir(m_root).mkpath(QStringLiteral("lists"));
        QFile all(listFile(QStringLiteral("all")));
        all.open(QIODevice::WriteOnly);
        QMap<QByteArray, QByteArray> byFolder;
        for (const QByteArray &file : std::as_const(m_goes)) {
            all.write(file + '\0');
            const qsizetype slash = file.lastIndexOf('/');
            byFolder[file.left(slash)] += file + '\0';
        }
        m_folders = byFolder.keys();
        for (qsizetype i = 0; i < m_folders.size(); ++i) {
            QFile list(listFile(QString::number(i)));
            list.open(QIODevice::WriteOnly);
            list.write(byFolder.value(m_folders[i]));
        }
    }

    bool syncBoth()
    {
        return RunQuietly(QStringLiteral("sync"), {QStringLiteral("-f"), m_disks.baseFileSystem(),
                                                   m_disks.backupFileSystem()});
    }

    // A fresh copy of the template as the base, an empty backup folder, no
    // journal, and nothing waiting to be written on either disk.
    bool fresh()
    {
        QDir(m_base).removeRecursively();
        QDir(m_backup).removeRecursively();
        QDir(m_state).removeRecursively();
        QDir().mkpath(m_backup);
        return RunQuietly(QStringLiteral("cp"), {QStringLiteral("-a"), m_template, m_base}) &&
               syncBoth();
    }

    QString newestJournal() const
    {
        QDirIterator it(m_state, {QStringLiteral("*purge*")}, QDir::Files,
                        QDirIterator::Subdirectories);
        QString newest;
        while (it.hasNext()) {
            const QString path = it.next();
            if (newest.isEmpty() || path > newest)
                newest = path;
        }
        return newest;
    }

    void countJournal(const QString &journal, SizeFigures &figures) const
    {
        QFile file(journal);
        if (!file.open(QIODevice::ReadOnly))
            return;
        figures.journalBytes = file.size();
        while (!file.atEnd()) {
            file.readLine();
            ++figures.journalLines;
        }
    }

    Road traced(const QStringList &command, const QString &name)
    {
        const QString summary = m_root + u'/' + name + QStringLiteral(".strace");
        Road road;
        road.run = timedChild(StraceCommand(summary, command), environment(),
                              m_root + u'/' + name + QStringLiteral(".out"));
        road.trace = ReadStraceSummary(summary);
        return road;
    }

    Road purgeRoad(bool trace)
    {
        const QStringList command{QStringLiteral(OSTRIVANEL_PROGRAM),
                                  QStringLiteral("purge"),
                                  m_base,
                                  QStringLiteral("--images"),
                                  QStringLiteral("--letters"),
                                  QStringLiteral("--move"),
                                  m_backup,
                                  QStringLiteral("--yes")};
        Road road =
            trace ? traced(command, QStringLiteral("purge"))
                  : Road{timedChild(command, environment(), m_root + QStringLiteral("/purge.out")),
                         {},
                         false};
        road.exact = road.run.ok && filesBelow(m_base) == m_stays && filesBelow(m_backup) == m_goes;
        return road;
    }

    Road restoreRoad(const QString &journal, bool trace)
    {
        if (journal.isEmpty()) {
            std::fprintf(stderr, "no journal of the purge\n");
            return {};
        }
        syncBoth();
        const QStringList command{QStringLiteral(OSTRIVANEL_PROGRAM), QStringLiteral("restore"),
                                  journal};
        Road road =
            trace
                ? traced(command, QStringLiteral("restore"))
                : Road{timedChild(command, environment(), m_root + QStringLiteral("/restore.out")),
                       {},
                       false};
        road.exact = road.run.ok && filesBelow(m_base) == m_all && filesBelow(m_backup).isEmpty();
        return road;
    }

    // Through sh, as one would type it; the lists are written beforehand.
    Road shellRoad(const QString &script)
    {
        Road road;
        road.run = timedChild({QStringLiteral("sh"), QStringLiteral("-c"), script}, environment(),
                              m_root + QStringLiteral("/shell.out"));
        road.exact = road.run.ok && filesBelow(m_base) == m_stays && filesBelow(m_backup) == m_goes;
        return road;
    }

    static QString quoted(const QString &path)
    {
        QString text = path;
        return u'\'' + text.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
    }

    Road floorRoad()
    {
        const QString list = quoted(listFile(QStringLiteral("all")));
        return shellRoad(QStringLiteral("cd %1 && xargs -0 -a %2 cp -p --parents -t %3 -- && "
                                        "sync -f %3 && xargs -0 -a %2 rm -f -- && sync -f .")
                             .arg(quoted(m_base), list, quoted(m_backup)));
    }

    // One mv per folder of the files that go, their folders made first.
    Road mvRoad()
    {
        QFile folders(listFile(QStringLiteral("folders")));
        folders.open(QIODevice::WriteOnly);
        for (const QByteArray &folder : std::as_const(m_folders))
            folders.write(QFile::encodeName(m_backup) + '/' + folder + '\0');
        folders.close();
        QString script = QStringLiteral("set -e\ncd %1\nxargs -0 -a %2 mkdir -p --\n")
                             .arg(quoted(m_base), quoted(folders.fileName()));
        for (qsizetype i = 0; i < m_folders.size(); ++i) {
            script += QStringLiteral("xargs -0 -a %1 mv -t %2 --\n")
                          .arg(quoted(listFile(QString::number(i))),
                               quoted(m_backup + u'/' + QFile::decodeName(m_folders[i])));
        }
        return shellRoad(script);
    }

    QString m_root;
    const Disks &m_disks;
    int m_years = 0;
    QString m_base;
    QString m_backup;
    QString m_state;
    QString m_template;
    QProcessEnvironment m_environment;
    QList<QByteArray> m_all;
    QList<QByteArray> m_goes;
    QList<QByteArray> m_stays;
    QList<QByteArray> m_folders;
};

const char *verdict(bool met)
{
    return met ? "met" : "NOT MET";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QList<int> sizes = kDefaultSizes;
    int years = 23;
    while (arguments.value(0).startsWith(QLatin1String("--"))) {
        if (arguments.value(0) == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString &size : arguments.value(1).split(u','))
                sizes.append(size.toInt());
        } else if (arguments.value(0) == QLatin1String("--years")) {
            years = std::max(1, arguments.value(1).toInt());
        } else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(arguments.value(0)));
            return 2;
        }
        arguments = arguments.mid(2);
    }
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty()) {
        std::printf("strace is not installed: nothing measured\n");
        return 1;
    }
    const QString parent = arguments.value(0, QDir::tempPath());
    QTemporaryDir dir(parent + QStringLiteral("/bench_disks-XXXXXX"));
    if (!dir.isValid())
        return 1;
    const Disks disks(dir.path(), *std::max_element(sizes.cbegin(), sizes.cend()));
    if (disks.onLoopDevices())
        std::printf("Base and backup on two ext4 file systems, each an image file on a loop "
                    "device\n");
    Bench bench(dir.path(), disks, years);
    QList<SizeFigures> all;
    bool ok = true;
    for (const int size : std::as_const(sizes)) {
        SizeFigures figures;
        ok = bench.measure(size, figures) && ok;
        const double floorRatio = figures.purge.run.ms / figures.floor.run.ms;
        const double restoreRatio = figures.restore.run.ms / figures.purge.run.ms;
        std::printf("  purge / floor %.2f (goal <= 1.3 at 10k and 100k: %s); purge / mv %.2f; "
                    "restore / purge %.2f (goal <= 1.3: %s); restore %.0f us per file\n",
                    floorRatio, verdict(floorRatio <= 1.3),
                    figures.purge.run.ms / figures.mv.run.ms, restoreRatio,
                    verdict(restoreRatio <= 1.3), figures.restore.run.ms * 1e3 / figures.goes);
        std::fflush(stdout);
        ok = ok && figures.purge.exact && figures.restore.exact && figures.floor.exact &&
             figures.mv.exact;
        all.append(figures);
    }
    if (all.size() > 1) {
        const SizeFigures &small = all.first();
        const SizeFigures &big = all.last();
        const double perFileRatio =
            (big.restore.run.ms / big.goes) / (small.restore.run.ms / small.goes);
        std::printf("\nRestore time per file, %s files against %s: %.2f (goal: the same, within "
                    "30 %%: %s)\n",
                    qPrintable(locale(big.files)), qPrintable(locale(small.files)), perFileRatio,
                    verdict(perFileRatio <= 1.3));
        std::printf("Restore of the %s-line journal: peak %.1f MB (goal <= 64 MB: %s)\n",
                    qPrintable(locale(double(big.journalLines))), big.restore.run.peakMb,
                    verdict(big.restore.run.peakMb <= 64));
    }
    if (!ok)
        std::printf("WRONG: a road failed or left other files than expected\n");
    return ok ? 0 : 1;
}
