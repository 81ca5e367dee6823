/*
 * Runs the purge command as a separate process on a demo base while a LockHolder holds a lock file
 * in it, then judges the run by its exit status, its error text and the files left on disk. Each
 * data row passes through init(), which builds a new base, so a purge in one row cannot affect the
 * next. The last test releases the lock before the run and expects the purge to go through without
 * --force.
 */
#include "ProgramRun.h"
#include "fixtures/DemoBase.h"
#include "fixtures/SecondProcess.h"
#include "fixtures/TestFolders.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Program = QByteArrayLiteral(OSTRIVANEL_PROGRAM);

} // namespace

// Another workstation works in the base (it holds an engine lock file): the
// command line refuses unless --force, a dry run says it and goes on, and
// the held file stays in every case.
class TestBaseInUse : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;
    QByteArray m_root;
    QByteArray m_base;

private Q_SLOTS:
    void init()
    {
        m_temp.renew();
        m_root = m_temp.nativePath();
        m_base = m_root + "/Cabinet";
        // ProgramEnvironment() only points HOME at this folder and does not create it.
        QVERIFY(QDir().mkpath(QFile::decodeName(m_root + "/home")));
        const QString error = WriteDemoBase(m_base);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanup() { m_temp.drop(); }

    void refusedUnlessForced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("lockFile");
        QTest::addColumn<QByteArray>("option");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("purged");
        // Four kinds of lock on two file names give eight rows, such as "open PARADOX.LCK,
        // refused", each expecting status 3 and no purge.
        for (const char *kind : {"open", "ofd", "posix", "flock"}) {
            for (const char *file : {"PARADOX.LCK", "PDOXUSRS.LCK"}) {
                const QByteArray row = QByteArray(kind) + ' ' + file;
                QTest::newRow((row + ", refused").constData())
                    << QString::fromLatin1(kind) << QByteArray(file) << QByteArray() << 3 << false;
            }
        }
        QTest::newRow("ofd PARADOX.LCK, --force") << u"ofd"_s << "PARADOX.LCK"_ba
                                                  << "--force"_ba << 0 << true;
        QTest::newRow("flock PDOXUSRS.LCK, --dry-run") << u"flock"_s << "PDOXUSRS.LCK"_ba
                                                       << "--dry-run"_ba << 0 << false;
    }
    void refusedUnlessForced()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, lockFile);
        QFETCH(QByteArray, option);
        QFETCH(int, status);
        QFETCH(bool, purged);
        const QByteArray lock = m_base + '/' + lockFile;
        QVERIFY(WriteTestFile(lock, "lock"));
        // The holder must stay in scope until the program has ended, or the run would meet a lock
        // file that nobody holds.
        LockHolder holder(kind, QFile::decodeName(lock));
        QVERIFY2(holder.isReady(), qPrintable(holder.errors()));
        // The set-up may write its key to the marker file; the documents stay as they are.
        const TreeSnapshot before = SnapshotOf(m_base + "/Images");

        QList<QByteArray> arguments = {"purge", m_base, "--images", "--yes"};
        // An empty option means none: appended as it is, it would reach the program as an empty
        // argument.
        if (!option.isEmpty())
            arguments.append(option);
        const ProgramRun run = RunProgram(Program, arguments, ProgramEnvironment(m_root), m_root);

        // RunProgram() gives -1 for a failed start, a time-out or a crash, so none of these can
        // pass for 0 or 3.
        QCOMPARE(run.status, status);
        QVERIFY2(run.err.contains(u"Un autre poste travaille dans cette base"_s),
                 qPrintable(run.err));
        QVERIFY(run.err.contains(QString::fromLatin1(lockFile)));
        QVERIFY(PathExists(lock));
        // IMG3.JPG serves as the probe: it is gone after the forced purge and still there after a
        // refusal or a dry run.
        QCOMPARE(PathExists(m_base + "/Images/IMG3.JPG"), !purged);
        if (!purged)
            QCOMPARE(SnapshotOf(m_base + "/Images"), before);
        if (status == 3)
            QVERIFY(run.err.contains(u"--force"_s));
    }

    // Once the other workstation let go, the stale lock file no longer stops anything.
    void releasedLockDoesNotStop()
    {
        const QByteArray lock = m_base + "/PARADOX.LCK";
        QVERIFY(WriteTestFile(lock, "lock"));
        {
            LockHolder holder(u"flock"_s, QFile::decodeName(lock));
            QVERIFY(holder.isReady());
            QVERIFY(holder.release());
        }
        // Without --force, status 0 shows that the file's presence alone does not cause a refusal.
        const ProgramRun run = RunProgram(Program, {"purge", m_base, "--images", "--yes"},
                                          ProgramEnvironment(m_root), m_root);
        QCOMPARE(run.status, 0);
        QVERIFY(!run.err.contains(u"Un autre poste"_s));
        QVERIFY(!PathExists(m_base + "/Images/IMG3.JPG"));
    }
};

QTEST_GUILESS_MAIN(TestBaseInUse)
#include "tst_baseinuse.moc"
