// Times the command-line purge of 12,000 files through a share without
// attribute cache (ostrivanel-sharefs: FUSE, nothing cached, 200 µs per look-up,
// attribute fetch, open and removal) against `find -delete` through it of the
// same files that the purge removes (the unreferenced ones, whose numbers are
// odd), each on a fresh copy, best of two turns each.
//
//   bench_share [parent folder of the temporary tree]
//
// The base: 10,000 images and 2,000 letters, half of each named by a row;
// images and letters are purged in delete mode. Needs root (or fusermount3)
// and /dev/fuse; without them it says so and measures nothing.

#include "HalfNamedBase.h"
#include "RunQuietly.h"
#include "fixtures/DemoBase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sys/mount.h>
#include <unistd.h>

#ifndef OSTRIVANEL_PROGRAM
#error "OSTRIVANEL_PROGRAM names the program under measure"
#endif
#ifndef OSTRIVANEL_SHARE_FS
#error "OSTRIVANEL_SHARE_FS names the share's server"
#endif

namespace {

constexpr int kImages = 10'000;
constexpr int kLetters = 2'000;
constexpr int kLetterYears = 10;
constexpr int kTurns = 2;

int countFiles(const QString &base)
{
    QProcess find;
    find.start(QStringLiteral("find"),
               {base + QStringLiteral("/Images"), base + QStringLiteral("/Letters"),
                QStringLiteral("-type"), QStringLiteral("f")});
    find.waitForFinished(-1);
    return int(find.readAllStandardOutput().count('\n'));
}

// The share mounted for one run, unmounted when it goes.
class Share {
public:
    Share(const QString &backing, const QString &mountPoint) : m_mountPoint(mountPoint)
    {
        m_server.start(QStringLiteral(OSTRIVANEL_SHARE_FS),
                       {backing, mountPoint, QStringLiteral("--delay"), QStringLiteral("200")});
        m_mounted = m_server.waitForStarted(10000) && m_server.waitForReadyRead(10000) &&
                    m_server.readLine().trimmed() == "mounted";
    }
    ~Share() { unmount(); }
    Share(const Share &) = delete;
    Share &operator=(const Share &) = delete;

    bool mounted() const { return m_mounted; }
    // Unmounts, and gives the round trips that the server counted.
    long unmount()
    {
        if (m_server.state() == QProcess::NotRunning)
            return m_roundTrips;
        ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
        m_server.waitForFinished(60000);
        for (const QByteArray &line : m_server.readAllStandardOutput().split('\n')) {
            if (line.startsWith("round trips "))
                m_roundTrips = line.mid(12).toLong();
        }
        return m_roundTrips;
    }

private:
    QString m_mountPoint;
    QProcess m_server;
    bool m_mounted = false;
    long m_roundTrips = -1;
};

struct Run {
    double ms = -1;
    long roundTrips = -1;
    int left = -1;
};

// Copies the template into the server's folder, then times command through
// the share.
Run timeThroughShare(const QString &root, const QString &templateBase, const QStringList &command,
                     const QProcessEnvironment &env)
{
    const QString served = root + QStringLiteral("/server/Base");
    QDir(served).removeRecursively();
    if (!RunQuietly(QStringLiteral("cp"), {QStringLiteral("-a"), templateBase, served}))
        return {};
    Share share(root + QStringLiteral("/server"), root + QStringLiteral("/share"));
    if (!share.mounted()) {
        std::fprintf(stderr, "the share could not be mounted\n");
        return {};
    }
    Run run;
    QElapsedTimer clock;
    clock.start();
    if (!RunQuietly(command.first(), command.mid(1), env))
        return {};
    run.ms = double(clock.nsecsElapsed()) / 1e6;
    run.roundTrips = share.unmount();
    run.left = countFiles(served);
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool privileged =
        ::geteuid() == 0 ||
        !QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty();
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0 || !privileged) {
        std::printf("/dev/fuse cannot be used here (%s): nothing measured\n",
                    fuse < 0 ? "cannot open it" : "not root and no fusermount3");
        return 0;
    }
    ::close(fuse);

    const QString parent = app.arguments().value(1, QDir::tempPath());
    QTemporaryDir dir(parent + QStringLiteral("/bench_share-XXXXXX"));
    if (!dir.isValid())
        return 1;
    const QString root = dir.path();
    for (const char *folder : {"home", "server", "share"})
        QDir(root).mkpath(QString::fromLatin1(folder));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("OSTRIVANEL_ENGINE_CFG"), root + QStringLiteral("/engine.cfg"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));

    const QString templateBase = root + QStringLiteral("/Template");
    const QString error =
        WriteBase(QFile::encodeName(templateBase), HalfNamedBase(kImages, kLetters, kLetterYears));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "fixture: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("Base: %d images and %d letters, half of each named by a row\n", kImages, kLetters);
    std::fflush(stdout);

    const QString base = root + QStringLiteral("/share/Base");
    const QStringList purge{
        QStringLiteral(OSTRIVANEL_PROGRAM), QStringLiteral("purge"),     base,
        QStringLiteral("--images"),         QStringLiteral("--letters"), QStringLiteral("--yes")};
    // HalfNamedBase names the files of even numbers: find removes the others.
    const QStringList find{QStringLiteral("find"),
                           base + QStringLiteral("/Images"),
                           base + QStringLiteral("/Letters"),
                           QStringLiteral("-type"),
                           QStringLiteral("f"),
                           QStringLiteral("-name"),
                           QStringLiteral("*[13579].*"),
                           QStringLiteral("-delete")};
    Run bestPurge{std::numeric_limits<double>::max()};
    Run bestFind{std::numeric_limits<double>::max()};
    bool exact = true;
    for (int turn = 0; turn < kTurns; ++turn) {
        const Run purged = timeThroughShare(root, templateBase, purge, env);
        const Run found = timeThroughShare(root, templateBase, find, env);
        exact = exact && purged.ms >= 0 && found.ms >= 0 &&
                purged.left == (kImages + kLetters) / 2 && found.left == purged.left;
        std::printf("turn %d: purge %.0f ms (%ld round trips, %d files left), find -delete %.0f "
                    "ms (%ld round trips)\n",
                    turn + 1, purged.ms, purged.roundTrips, purged.left, found.ms,
                    found.roundTrips);
        std::fflush(stdout);
        if (purged.ms >= 0 && purged.ms < bestPurge.ms)
            bestPurge = purged;
        if (found.ms >= 0 && found.ms < bestFind.ms)
            bestFind = found;
    }
    if (!exact) {
        std::printf("WRONG: a run failed or left other files than expected\n");
        return 1;
    }
    // Round trips do not vary from turn to turn; times do, on a shared machine.
    const double ratio = double(bestPurge.roundTrips) / double(bestFind.roundTrips);
    std::printf("Purge %.0f ms (%ld round trips), find -delete of the same files %.0f ms (%ld "
                "round trips), best of %d each\nRatio of round trips purge / find: %.2f (by "
                "time: %.2f); goal <= 1.5: %s\n",
                bestPurge.ms, bestPurge.roundTrips, bestFind.ms, bestFind.roundTrips, kTurns, ratio,
                bestPurge.ms / bestFind.ms, ratio <= 1.5 ? "met" : "NOT MET");
    return 0;
}
