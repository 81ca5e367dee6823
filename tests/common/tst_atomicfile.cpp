#include "common/StrayTemporaries.h"
#include "fixtures/FileTree.h"
#include "fixtures/SecondProcess.h"
#include "fixtures/TestFolders.h"

#include <QProcess>
#include <QTest>
#include <QThread>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QByteArray OldContent = "[Troubles]\r\nInitBDESettings=-1\r\n"_ba;
const QByteArray NewContent = "[Troubles]\r\nInitBDESettings=0\r\n"_ba;

// File-system time stamps trail the clock by up to a tick: a pause keeps an
// entry made before a process started older than its start.
void pauseForTimeStamps()
{
    QThread::msleep(50);
}

// A later process writing the file atomically (atomic_write_child.cpp), told
// when to write.
class Writer {
public:
    explicit Writer(
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
    }
    ~Writer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(60000);
        }
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    bool start(const QByteArray &path)
    {
        m_process.start(QStringLiteral(ATOMIC_WRITE_CHILD),
                        {QFile::decodeName(path), QString::fromLatin1(NewContent)});
        return m_process.waitForStarted(60000) && NextLine(m_process) == "ready";
    }
    // What the writer says once it wrote; empty when it died first.
    QByteArray write()
    {
        m_process.write("write\n");
        m_process.closeWriteChannel();
        return NextLine(m_process);
    }
    bool killedBySignal()
    {
        return (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(60000)) &&
               m_process.exitStatus() == QProcess::CrashExit;
    }

private:
    QProcess m_process;
};

} // namespace

// The temporary an atomic write names for the instant before its rename: one
// that a killed writer left goes with the next write of a later process in
// that folder, unless it is not ours, not old enough or still held.
class TestAtomicFile : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;
    QByteArray m_folder;
    QByteArray m_marker;

private Q_SLOTS:
    void init()
    {
        m_temp.renew();
        m_folder = m_temp.nativePath() + "/Cabinet";
        m_marker = m_folder + "/VORTANIX.VER";
        QVERIFY(::mkdir(m_folder.constData(), 0755) == 0);
        QVERIFY(WriteTestFile(m_marker, OldContent));
    }
    void cleanup() { m_temp.drop(); }

    void strayRemovedByTheNextWrite_data()
    {
        QTest::addColumn<QByteArray>("entry"); // in the notation of MakeTree
        QTest::addColumn<bool>("olderThanWriter");
        QTest::addColumn<bool>("heldByLiveProcess");
        QTest::addColumn<bool>("removed");

        const QByteArray ours = ".purge-0123456789abcdef.tmp";
        QTest::newRow("ours, left by a killed writer") << ours << true << false << true;
        QTest::newRow("ours, shorter name of earlier versions")
            << ".purge-1f.tmp"_ba << true << false << true;
        QTest::newRow("ours, held by a live writer") << ours << true << true << false;
        QTest::newRow("ours, newer than the writer") << ours << false << false << false;
        QTest::newRow("another program's temporary")
            << ".VORTANIX.VER.a1B2c3"_ba << true << false << false;
        QTest::newRow("a move's source set aside")
            << ".purge-0123456789abcdef.src"_ba << true << false << false;
        QTest::newRow("folder named as ours") << ours + '/' << true << false << false;
        QTest::newRow("link named as ours") << ours + " -> VORTANIX.VER" << true << false << false;
    }
    void strayRemovedByTheNextWrite()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, olderThanWriter);
        QFETCH(bool, heldByLiveProcess);
        QFETCH(bool, removed);

        Writer writer;
        std::unique_ptr<LockHolder> holder;
        if (!olderThanWriter) {
            QVERIFY(writer.start(m_marker));
            pauseForTimeStamps();
        }
        QVERIFY(MakeTree(m_folder, {entry}));
        if (heldByLiveProcess) {
            holder =
                std::make_unique<LockHolder>(u"flock"_s, QFile::decodeName(m_folder + '/' + entry));
            QVERIFY2(holder->isReady(), qPrintable(holder->errors()));
        }
        if (olderThanWriter) {
            pauseForTimeStamps();
            QVERIFY(writer.start(m_marker));
        }
        const QList<QByteArray> before = ListTree(m_folder);

        QCOMPARE(writer.write(), "written"_ba);
        QCOMPARE(ReadTestFile(m_marker), NewContent);
        QList<QByteArray> expected = before;
        if (removed)
            expected.removeAll(entry);
        QCOMPARE(ListTree(m_folder), expected);
        if (holder)
            QVERIFY(holder->release());
    }

    // A real SIGKILL in the instant the new content has its temporary name:
    // the name is ours, and the next writer's to remove.
    void killedWriterLeavesAStrayThatTheNextWriteRemoves()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"LD_PRELOAD"_s, QStringLiteral(OSTRIVANEL_STOP_SHIM));
        environment.insert(u"OSTRIVANEL_STOP_FUNCTION"_s, u"linkat"_s);
        environment.insert(u"OSTRIVANEL_STOP_AFTER"_s, u"1"_s);
        environment.insert(u"OSTRIVANEL_STOP_SIGNAL"_s, u"9"_s);
        // A sanitized build must tolerate a library loaded ahead of its runtime.
        environment.insert(u"ASAN_OPTIONS"_s,
                           environment.value(u"ASAN_OPTIONS"_s) + u":verify_asan_link_order=0"_s);
        Writer killed(environment);
        QVERIFY(killed.start(m_marker));
        QCOMPARE(killed.write(), QByteArray());
        QVERIFY(killed.killedBySignal());

        QCOMPARE(ReadTestFile(m_marker), OldContent);
        const QList<QByteArray> left = ListTree(m_folder);
        QCOMPARE(left.size(), 2);
        const QByteArray stray = left.first();
        QVERIFY2(IsTemporaryName(stray), stray.constData());
        QCOMPARE(ReadTestFile(m_folder + '/' + stray), NewContent);

        pauseForTimeStamps();
        Writer next;
        QVERIFY(next.start(m_marker));
        QCOMPARE(next.write(), "written"_ba);
        QCOMPARE(ListTree(m_folder), QList<QByteArray>{"VORTANIX.VER"});
        QCOMPARE(ReadTestFile(m_marker), NewContent);
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
