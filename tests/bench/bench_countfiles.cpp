// Times CountFiles on a tree of 200,000 files against `find DIR -type f | wc -l`.
//
//   bench_countfiles [parent folder of the temporary tree]

#include "common/Common.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// 40 × 10 × 500 gives 200,000 files. Tops 00, 10, 20 and 30 are the four whose names start with L,
// so the "L*.*" pattern meets folders as well as files.
constexpr int topFolders = 40;      // 4 of them named like letters
constexpr int yearFolders = 10;     // below each
constexpr int filesPerFolder = 500; // half of them letters
// Must be at least 1, since fastest() reads the smallest of the recorded times.
constexpr int runs = 5;

// Makes each folder before what goes in it and stops at the first failure, leaving the partial
// tree to the caller's temporary folder. For top 10, year 3 and file 7 the path is
// Lettres10/2003/x000007.doc.
bool buildTree(const QByteArray &root)
{
    for (int top = 0; top < topFolders; ++top) {
        const QByteArray topName = (top % 10 == 0 ? "Lettres" : "Dossier") +
                                   QByteArray::number(top).rightJustified(2, '0');
        const QByteArray topPath = root + '/' + topName;
        if (mkdir(topPath.constData(), 0755) != 0) {
            return false;
        }
        for (int year = 0; year < yearFolders; ++year) {
            const QByteArray yearPath = topPath + '/' + QByteArray::number(2000 + year);
            if (mkdir(yearPath.constData(), 0755) != 0) {
                return false;
            }
            for (int file = 0; file < filesPerFolder; ++file) {
                const QByteArray name = (file % 2 == 0 ? "L" : "x") +
                                        QByteArray::number(file).rightJustified(6, '0') + ".doc";
                // O_EXCL makes an existing name an error, so a finished tree holds exactly the
                // expected number of files. They stay empty, as only their names are counted.
                const int fd = open((yearPath + '/' + name).constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd < 0) {
                    return false;
                }
                // Closed at once, or 200,000 open descriptors would soon pass the process limit.
                close(fd);
            }
        }
    }
    return true;
}

// Fastest of a few runs, in milliseconds; result gets what the last run gave.
template <typename Run> double fastest(Run run, qint64 &result)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Only the call itself lies between start and reading the clock; storing the time comes
        // after.
        result = run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // The minimum is the run least disturbed by other work on the machine, where a mean would
    // carry that noise.
    return *std::min_element(times.begin(), times.end());
}

// Counts through a shell pipeline and gives -1 when it cannot be run or fails. No real count
// equals -1, so main's comparison then reports a difference.
qint64 findCount(const QString &folder)
{
    // After -c and the command text, the second "sh" becomes $0 and the folder $1. The quotes
    // around $1 keep a path with spaces in one piece.
    QProcess process;
    // The folder goes in as an argument, never into the command text.
    process.start(QStringLiteral("sh"),
                  {QStringLiteral("-c"), QStringLiteral("find \"$1\" -type f | wc -l"),
                   QStringLiteral("sh"), folder});
    // -1 waits without limit; the default of 30 seconds could cut off a slow disk.
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        return -1;
    }
    return process.readAllStandardOutput().trimmed().toLongLong();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString parent = arguments.size() > 1 ? arguments.at(1) : QDir::tempPath();
    // The X's are replaced to make a unique name, and the folder is removed with its tree when
    // main returns, on the error paths too. Choosing the parent chooses the file system that is
    // measured.
    QTemporaryDir dir(parent + QStringLiteral("/bench_countfiles-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder in %s\n", qPrintable(parent));
        return 1;
    }
    const QByteArray root = QFile::encodeName(dir.path());

    QElapsedTimer timer;
    timer.start();
    if (!buildTree(root)) {
        std::fprintf(stderr, "cannot build the tree in %s\n", root.constData());
        return 1;
    }
    // The folder count is 40 × (10 + 1) = 440: the tops and their year folders, without the root.
    std::printf("tree: %d files in %d folders, built in %.1f s\n",
                topFolders * yearFolders * filesPerFolder, topFolders * (yearFolders + 1),
                double(timer.elapsed()) / 1000.0);

    // Warm the cache for both sides.
    findCount(dir.path());
    CountFiles(root, "*.*");

    qint64 everyFile = 0;
    qint64 letters = 0;
    qint64 found = 0;
    // The last count of each series is kept beside its time, so the comparison below needs no
    // further walk.
    const double everyFileMs = fastest([&] { return qint64(CountFiles(root, "*.*")); }, everyFile);
    const double lettersMs = fastest([&] { return qint64(CountFiles(root, "L*.*")); }, letters);
    // This time includes starting the shell, find and wc on each run, while CountFiles works
    // inside this process.
    const double findMs = fastest([&] { return findCount(dir.path()); }, found);

    std::printf("CountFiles(\"*.*\"):       %8.1f ms  (%lld files)\n", everyFileMs,
                static_cast<long long>(everyFile));
    std::printf("CountFiles(\"L*.*\"):      %8.1f ms  (%lld files)\n", lettersMs,
                static_cast<long long>(letters));
    std::printf("find -type f | wc -l:    %8.1f ms  (%lld files)\n", findMs,
                static_cast<long long>(found));
    // The ratio is printed for the reader only and does not change the exit code.
    std::printf("ratio CountFiles(\"*.*\") / find: %.2f (goal <= 1.5)\n", everyFileMs / findMs);
    // Each file name in the tree has a dot, so "*.*" should match them all and equal find's count.
    // The letters have no such counterpart and are only printed.
    if (everyFile != found) {
        std::fprintf(stderr, "counts differ\n");
        return 1;
    }
    return 0;
}
