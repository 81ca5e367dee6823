#include "PurgeTestRig.h"
#include "common/FileSystemClock.h"
#include "fixtures/SecondProcess.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool before(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

} // namespace

// "Written during the run" is judged in the base file system's own time: the
// kernel stamps files with its coarse clock and a share with its server's,
// neither of which is this machine's fine clock.
class TestRunClock : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;

private Q_SLOTS:
    void init() { m_temp.renew(); }
    void cleanup() { m_temp.drop(); }

    // A file written within a millisecond after the start is stamped at it or
    // later; one written just before, earlier. Many times over, as a busy
    // machine would interleave them.
    void startTellsFilesWrittenAfterFromBefore()
    {
        const QByteArray folder = m_temp.nativePath();
        for (int i = 0; i < 200; ++i) {
            const QByteArray earlier = folder + "/before" + QByteArray::number(i);
            const QByteArray later = folder + "/after" + QByteArray::number(i);
            QVERIFY(WriteTestFile(earlier, "x"));
            const struct timespec start = FileSystemNow(folder);
            QVERIFY(WriteTestFile(later, "x"));
            QVERIFY(before(TestFileStatus(earlier).st_mtim, start));
            QVERIFY(!before(TestFileStatus(later).st_mtim, start));
        }
        // Nothing is left behind in the folder.
        QCOMPARE(ListTree(folder).size(), 400);
    }

    // The base on a share whose server's clock is five minutes behind or
    // ahead: a file written during the run stays, the others go.
    void fileWrittenDuringTheRunStays_data()
    {
        QTest::addColumn<int>("shift");
        QTest::newRow("local file system") << 0;
        QTest::newRow("share five minutes behind") << -300;
        QTest::newRow("share five minutes ahead") << 300;
    }
    void fileWrittenDuringTheRunStays()
    {
        QFETCH(int, shift);
        QByteArray base = m_temp.nativePath() + "/Base/";
        QProcess server;
        const QByteArray mount = m_temp.nativePath() + "/share/";
        const auto unmount = qScopeGuard([&] {
            if (server.state() != QProcess::NotRunning) {
                ::umount2(mount.constData(), MNT_DETACH);
                server.waitForFinished(60000);
            }
        });
        if (shift != 0) {
#ifndef OSTRIVANEL_SHARE_FS
            QSKIP("ostrivanel-sharefs was not built (no libfuse3)");
#else
            if (::geteuid() != 0 || !QFile::exists(u"/dev/fuse"_s))
                QSKIP("Needs root and /dev/fuse to mount the share");
            const QByteArray backing = m_temp.nativePath() + "/server/";
            QVERIFY(QDir().mkpath(QFile::decodeName(backing)));
            QVERIFY(QDir().mkpath(QFile::decodeName(mount)));
            server.start(QStringLiteral(OSTRIVANEL_SHARE_FS),
                         {QFile::decodeName(backing), QFile::decodeName(mount), u"--clock-shift"_s,
                          QString::number(shift)});
            QVERIFY(server.waitForStarted(60000));
            QCOMPARE(NextLine(server), QByteArray("mounted"));
            base = mount + "Base/";
#endif
        }
        QCOMPARE(WriteDriverBase(Driver::Paradox, base, {}, {}, Images(10)), QString());
        WalkRig rig(Driver::Paradox, base);
        ActingProgress progress;
        progress.actAtPump = 1;
        progress.action = [&] { QVERIFY(WriteTestFile(base + "Images/IMG4.JPG", "again")); };
        QList<JournalEntry> kept;
        rig.disposal.onKept = [&](const JournalEntry &entry) { kept.append(entry); };
        PurgeWalks walks(rig.table, rig.query, rig.settings, progress, rig.guard, rig.disposal);

        QCOMPARE(walks.PurgeFolderByQuery(base + "Images", "*.*", u"Images"_s, u"FileName"_s,
                                          u"images"_s),
                 9);
        QCOMPARE(ListTree(base + "Images"), Names{"IMG4.JPG"});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().destination, "modifié pendant la purge"_ba);
    }
};

QTEST_GUILESS_MAIN(TestRunClock)
#include "tst_runclock.moc"
