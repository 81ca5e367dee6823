// StraceSummary the system calls of the command-line purge with strace, per file
// examined, beside `find -type f -delete` on a copy of the same tree.
//
//   bench_syscalls [parent folder of the temporary tree]
//
// The base: 20,000 images and 4,000 letters, half of each named by a row; the
// purge runs in delete mode on images and letters. A purge of the same base
// with its document folders empty gives the calls that do not grow with the
// files (start-up, tables, journal set-up), printed apart.

#include "RunQuietly.h"
#include "StraceSummary.h"
#include "fixtures/DemoBase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#ifndef OSTRIVANEL_PROGRAM
#error "OSTRIVANEL_PROGRAM names the program under measure"
#endif

namespace {

constexpr int kImages = 20'000;
// In the folders the letters make up 4,000 of the 24,000 files, so every per-file figure below is
// weighted five to one towards images.
constexpr int kLetters = 4'000;
constexpr int kLetterYears = 10;
// Divisor of each per-file figure: 24,000, the files looked at, not the 12,000 that the purge
// removes.
constexpr int kExamined = kImages + kLetters;
constexpr int kTopCalls = 8;

// Even numbers get a table row, odd ones do not, and kept collects the paths of the even ones
// relative to the base. Without files the rows are still written, so the empty base holds tables
// as large as the full one, and reading them counts among the fixed calls.
BaseSpec benchSpec(bool withFiles, QList<QByteArray> &kept)
{
    BaseSpec spec;
    spec.folders = {"Images", "Letters"};
    for (int i = 0; i < kImages; ++i) {
        // Padding to six digits keeps the names equally long: 42 gives IMG000042.JPG.
        const QByteArray name = "IMG" + QByteArray::number(i).rightJustified(6, '0') + ".JPG";
        if (withFiles)
            spec.files.append("Images/" + name);
        if (i % 2 == 0) {
            spec.images.append(QString::fromLatin1(name));
            kept.append("Images/" + name);
        }
    }
    for (int i = 0; i < kLetters; ++i) {
        // Letter 12 becomes Letters/2003/L000012.doc. As the number of years is even, the named
        // letters fall only in 2001, 2003 and so on to 2009; the purge leaves no letter in the
        // other five year folders.
        const QByteArray name = "L" + QByteArray::number(i).rightJustified(6, '0') + ".doc";
        const QByteArray path =
            "Letters/" + QByteArray::number(2001 + i % kLetterYears) + '/' + name;
        if (withFiles)
            spec.files.append(path);
        if (i % 2 == 0) {
            spec.letters.append(QString::fromLatin1(name));
            kept.append(path);
        }
    }
    return spec;
}

// Keeps the traced program away from the settings and state of whoever runs the bench, so that the
// calls it makes do not depend on them.
QProcessEnvironment environment(const QString &root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("OSTRIVANEL_ENGINE_CFG"), root + QStringLiteral("/engine.cfg"));
    // A password set in the caller's shell must not be handed on to the children.
    env.remove(QStringLiteral("OSTRIVANEL_MSSQL_PASSWORD"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

bool copyTree(const QString &from, const QString &to, const QString &root)
{
    // The target has to be gone first: cp -a into an existing folder would put the copy inside it,
    // as Base/Template, and leave the old files in place.
    QDir(to).removeRecursively();
    return RunQuietly(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}, environment(root));
}

// Runs command under strace and reads back the summary written below root. Each name gives its own
// summary file, so the three runs do not overwrite one another. A failed run gives a default
// summary, and main stops on a negative total.
StraceSummary traced(const QStringList &command, const QString &root, const QString &name)
{
    const QString summary = root + u'/' + name + QStringLiteral(".strace");
    const QStringList traced = StraceCommand(summary, command);
    if (!RunQuietly(traced.first(), traced.mid(1), environment(root)))
        return {};
    return ReadStraceSummary(summary);
}

// Prints the total, the average and the first calls of the summary, in the order in which the
// summary lists them. With a total of 60,000 and 12,000 fixed calls it prints 2.50 per file and
// 2.00 beyond the fixed ones. A fixed count of 0 leaves the second figure out.
void printCounts(const char *label, const StraceSummary &counts, qint64 fixed = 0)
{
    std::printf("%s: %lld calls, %.2f per examined file", label, counts.total,
                double(counts.total) / kExamined);
    if (fixed > 0)
        std::printf(" (%.2f per file beyond the %lld calls of the same run on empty folders)",
                    double(counts.total - fixed) / kExamined, fixed);
    std::printf("\n   ");
    // The summary may list fewer than eight calls.
    for (qsizetype i = 0; i < std::min<qsizetype>(kTopCalls, counts.byCall.size()); ++i)
        std::printf(" %s %lld", qPrintable(counts.byCall[i].first), counts.byCall[i].second);
    std::printf("\n");
    std::fflush(stdout);
}

// The document files left below base, relative to it.
QList<QByteArray> remainingFiles(const QString &base)
{
    QList<QByteArray> files;
    QProcess find;
    // Started from inside the base, find prints paths such as Images/IMG000000.JPG, the form in
    // which benchSpec fills kept.
    find.setWorkingDirectory(base);
    find.start(QStringLiteral("find"), {QStringLiteral("Images"), QStringLiteral("Letters"),
                                        QStringLiteral("-type"), QStringLiteral("f")});
    find.waitForFinished(-1);
    for (const QByteArray &line : find.readAllStandardOutput().split('\n')) {
        // The output ends in a newline, so the split gives an empty last piece.
        if (!line.isEmpty())
            files.append(line);
    }
    // find lists in directory order; main compares this list element by element with kept, which
    // it sorts as well.
    std::sort(files.begin(), files.end());
    return files;
}

bool writeTemplate(const QString &folder, bool withFiles, QList<QByteArray> &kept)
{
    const QString error = WriteBase(QFile::encodeName(folder), benchSpec(withFiles, kept));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "fixture: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty()) {
        std::printf("strace is not installed: nothing measured\n");
        return 1;
    }
    const QString parent = app.arguments().value(1, QDir::tempPath());
    QTemporaryDir dir(parent + QStringLiteral("/bench_syscalls-XXXXXX"));
    if (!dir.isValid())
        return 1;
    const QString root = dir.path();
    QDir(root).mkpath(QStringLiteral("home"));
    // WriteBase runs in this process, which environment() does not reach; the children get the
    // same path from there.
    qputenv("OSTRIVANEL_ENGINE_CFG", QFile::encodeName(root + QStringLiteral("/engine.cfg")));

    QList<QByteArray> kept;
    // Takes the list for the empty base, whose rows name files that are not there; nothing is
    // compared with it.
    QList<QByteArray> unused;
    const QString full = root + QStringLiteral("/Template");
    const QString empty = root + QStringLiteral("/Empty");
    if (!writeTemplate(full, true, kept) || !writeTemplate(empty, false, unused))
        return 1;
    std::sort(kept.begin(), kept.end());
    std::printf("Base: %d images and %d letters, half of each named by a row\n", kImages, kLetters);

    const QString program = QStringLiteral(OSTRIVANEL_PROGRAM);
    const QString base = root + QStringLiteral("/Base");
    const auto purge = [&](const QString &folder) {
        return QStringList{program,
                           QStringLiteral("purge"),
                           folder,
                           QStringLiteral("--images"),
                           QStringLiteral("--letters"),
                           QStringLiteral("--yes")};
    };

    // Each run starts from a fresh copy at the same path, since a purge or find changes the tree
    // it works on.
    if (!copyTree(empty, base, root))
        return 1;
    const StraceSummary fixed = traced(purge(base), root, QStringLiteral("empty"));

    if (!copyTree(full, base, root))
        return 1;
    const StraceSummary shipped = traced(purge(base), root, QStringLiteral("purge"));
    // Has to come before the next copyTree, which removes this tree.
    const QList<QByteArray> left = remainingFiles(base);
    const bool exact = left == kept;

    if (!copyTree(full, base, root))
        return 1;
    // find deletes all 24,000 files while the purge deletes 12,000, so its count is a yardstick
    // per file examined, not per file removed.
    const StraceSummary find = traced({QStringLiteral("find"), base + QStringLiteral("/Images"),
                                       base + QStringLiteral("/Letters"), QStringLiteral("-type"),
                                       QStringLiteral("f"), QStringLiteral("-delete")},
                                      root, QStringLiteral("find"));
    if (shipped.total < 0 || find.total < 0 || fixed.total < 0)
        return 1;

    printCounts("1. purge --images --letters --yes", shipped, fixed.total);
    std::printf("   %lld files left (%s)\n", qlonglong(left.size()),
                exact ? "exactly the named ones" : "WRONG FILES");
    printCounts("2. find -type f -delete (every file)", find);
    // The goal is held against the whole total, fixed calls included: 2.0 allows 48,000 calls.
    // Missing it changes only the printed verdict; the exit status depends on the files left.
    const double perFile = double(shipped.total) / kExamined;
    std::printf("Goal: at most 2.0 system calls per examined file: %.2f, %s\n", perFile,
                perFile <= 2.0 ? "met" : "NOT MET");
    return exact ? 0 : 1;
}
