/*
 * Moves single files and batches against real interference: shell scripts and child processes
 * change, lock or kill things mid-move, and small tmpfs mounts fill up. Each test row gets a root
 * with a new Save folder; the test writes a source, sets MoveFileOptions, runs
 * TryMoveFileNoReplace or MoveBatch, then compares contents and whole folder listings.
 * Interference enters through two hooks: copyStep while the copy is made, and copyPlaced once it
 * has its name and the source is still there. runStart carries the moment that separates leftovers
 * of an earlier run from newer files.
 */
#include "common/FileDescriptor.h"
#include "fixtures/FileTree.h"
#include "fixtures/TmpfsMount.h"
#include "purge/disposal/MoveBatch.h"
#include "purge/disposal/MoveFile.h"
#include "purge/restore/IntentState.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// File time stamps follow the real-time clock, so only a value from that clock can be compared
// with them as runStart. The struct starts zeroed, so a failed call would give the epoch rather
// than garbage.
struct timespec now()
{
    struct timespec time {};
    clock_gettime(CLOCK_REALTIME, &time);
    return time;
}

// File-system time stamps trail the clock by up to a tick: a pause keeps
// "before" and "after" apart.
void pauseForTimeStamps()
{
    // A kernel tick lasts at most 10 ms (at 100 Hz), so 50 ms puts several ticks between a file's
    // stamp and the clock reading next to it.
    QThread::msleep(50);
}

// Entries of a folder whose names mark them as temporaries of a move.
QList<QByteArray> moveLeftovers(const QByteArray &folder)
{
    QList<QByteArray> found;
    for (const QByteArray &entry : ListTree(folder)) {
        // The test is wider than the purge's own pattern: a name that merely contains the marker
        // counts, so a temporary with an unexpected suffix would still show up here.
        if (entry.contains(".purge-")) {
            found.append(entry);
        }
    }
    return found;
}

// The second process of a test, answering with one line once it is in place.
class ChildProcess {
public:
    // Runs the child to its end; its one line, empty when it failed.
    static QByteArray answer(const QStringList &arguments)
    {
        // An empty answer stands for three cases alike: no end within 60 s, death by a signal, and
        // a non-zero exit code. Callers must therefore check for empty before converting the line
        // to a number, since an empty text converts to 0, which reads as success.
        QProcess process;
        process.start(QStringLiteral(MOVE_CHILD_PATH), arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            return {};
        }
        return process.readAllStandardOutput().trimmed();
    }

    // Returns true only when the child's first line is the expected one, so on return the child
    // has reached the point the test needs and stays there for kill(). A different line, such as
    // an error message, counts as failure. A child still running when this object goes is killed
    // by the QProcess destructor.
    bool start(const QStringList &arguments, const QByteArray &expectedLine)
    {
        m_process.start(QStringLiteral(MOVE_CHILD_PATH), arguments);
        if (!m_process.waitForStarted(10000)) {
            return false;
        }
        // Output may arrive in pieces, so the loop waits for a whole line rather than for the
        // first bytes. The 30 s limit applies to each wait, not to the sum.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(30000)) {
                return false;
            }
        }
        return m_process.readLine().trimmed() == expectedLine;
    }
    // A real SIGKILL: the child has no chance to clean up.
    bool kill()
    {
        m_process.kill();
        // QProcess reports CrashExit for death by a signal. A child that had already ended by
        // itself makes this false, so a test cannot pass on a process that was not interrupted.
        return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::CrashExit;
    }

private:
    QProcess m_process;
};

} // namespace

class TestMoveFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QByteArray m_root;
    OtherFileSystem m_other;

    // The source folder for a copy road, and whether to force the copy there.
    QByteArray copyRoadSource(bool &alwaysCopy)
    {
        // With a second file system the move has to copy by itself, because a rename cannot cross
        // file systems; without one the source stays under m_root and alwaysCopy must be passed on
        // to the options. A null result means the Base folder could not be made, which callers
        // check first.
        const QByteArray other = m_other.beside(m_root);
        alwaysCopy = other.isEmpty();
        const QByteArray folder = (other.isEmpty() ? m_root : other) + "/Base";
        return ::mkdir(folder.constData(), 0755) == 0 ? folder : QByteArray();
    }

private Q_SLOTS:
    void init()
    {
        // m_dir serves the whole class while m_root is set anew before each row. The mkdir of Save
        // must succeed, not find an existing folder, so a row cannot start with files of the row
        // before it. A failure here keeps the test function from running.
        QVERIFY(m_dir.isValid());
        m_root = CaseFolder(m_dir.path());
        QVERIFY(!m_root.isEmpty());
        QVERIFY(::mkdir((m_root + "/Save").constData(), 0755) == 0);
    }

    // Runs after every row, including failed ones, so a second file system taken by copyRoadSource
    // or longPaths does not outlast its row.
    void cleanup() { m_other.release(); }

    // Another program acts on the source while its copy is under way, or
    // once the copy is in place, just before the source goes.
    void sourceChangedDuringMove_data()
    {
        QTest::addColumn<QByteArray>("script"); // run by /bin/sh with the source as $1
        QTest::addColumn<bool>("afterCopy");
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QByteArray>("sourceAfter"); // null: no file under that name
        QTest::addColumn<QList<QByteArray>>("sourceFolderAfter");

        // Must equal the content that sourceChangedDuringMove writes, which it builds anew from
        // the same size: RandomTestContent has to give the same bytes for the same size.
        const QByteArray whole = RandomTestContent(4 * 1024 * 1024 + 5);
        // The three scripts differ in what happens to the inode. Renaming over puts a new inode
        // under the name, rewriting keeps the inode and changes its data, renaming away keeps
        // inode and data but frees the name. A check of the name alone, or of the content alone,
        // would miss one of them.
        const QByteArray renameOver = "printf 'new version' > \"$1.new\" && mv \"$1.new\" \"$1\"";
        const QByteArray rewrite = "printf 'rewritten' > \"$1\"";
        const QByteArray renameAway = "mv \"$1\" \"$1.kept\"";
        const QList<QByteArray> justSource{"L1.doc"};
        const QList<QByteArray> kept{"L1.doc.kept"};
        for (const bool afterCopy : {false, true}) {
            const QByteArray when = afterCopy ? "once copied: " : "during the copy: ";
            auto row = [&](const char *what) -> QTestData & {
                // The tag is a temporary that dies when the lambda returns; that is fine because
                // newRow copies it. Returning the QTestData by reference lets the values be
                // streamed in after the call.
                return QTest::newRow(QByteArray(when + what).constData());
            };
            row("left alone") << QByteArray("true") << afterCopy << false << true << QByteArray()
                              << QList<QByteArray>{};
            row("renamed over by a new version") << renameOver << afterCopy << false << false
                                                 << QByteArray("new version") << justSource;
            row("renamed over, named temporary") << renameOver << afterCopy << true << false
                                                 << QByteArray("new version") << justSource;
            row("rewritten in place")
                << rewrite << afterCopy << false << false << QByteArray("rewritten") << justSource;
            row("appended to") << QByteArray("printf 'more' >> \"$1\"") << afterCopy << false
                               << false << QByteArray(whole + "more") << justSource;
            row("deleted") << QByteArray("rm \"$1\"") << afterCopy << false << false << QByteArray()
                           << QList<QByteArray>{};
            row("renamed away") << renameAway << afterCopy << false << false << QByteArray()
                                << kept;
            row("renamed away, named temporary")
                << renameAway << afterCopy << true << false << QByteArray() << kept;
        }
        // A change of mode alone is seen only while the copy is made.
        QTest::newRow("during the copy: permissions changed")
            << QByteArray("chmod 600 \"$1\"") << false << false << false << whole << justSource;
    }

    void sourceChangedDuringMove()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, afterCopy);
        QFETCH(bool, named);
        QFETCH(bool, moved);
        QFETCH(QByteArray, sourceAfter);
        QFETCH(QList<QByteArray>, sourceFolderAfter);

        bool alwaysCopy = false;
        const QByteArray folder = copyRoadSource(alwaysCopy);
        QVERIFY(!folder.isEmpty());
        const QByteArray source = folder + "/L1.doc";
        const QByteArray target = m_root + "/Save/L1.doc";
        const QByteArray content = RandomTestContent(4 * 1024 * 1024 + 5);
        QVERIFY(WriteTestFile(source, content));

        // Stays -1 until the script has run, so the later comparison with 0 also proves that the
        // hook was reached. Without it, a row could pass although nothing had interfered.
        int scriptExit = -1;
        auto runScript = [&] {
            // With sh -c the first argument after the script becomes $0 and the next $1, so the
            // extra "sh" is needed to make the source $1.
            scriptExit = QProcess::execute(QStringLiteral("/bin/sh"),
                                           {QStringLiteral("-c"), QString::fromUtf8(script),
                                            QStringLiteral("sh"), QFile::decodeName(source)});
        };
        int steps = 0;
        bool wasPlaced = false;
        MoveFileOptions options;
        options.alwaysCopy = alwaysCopy;
        options.namedTemporary = named;
        options.copyStep = [&](qint64) {
            // Only the first step triggers the script. The file is 4 MiB + 5 bytes, several blocks
            // long, so data is still to be copied when the source changes. Returning true lets the
            // copy go on; the "broken" fault of failureReason returns false to stop it.
            if (++steps == 1 && !afterCopy) {
                runScript();
            }
            return true;
        };
        options.copyPlaced = [&] {
            wasPlaced = true;
            if (afterCopy) {
                runScript();
            }
        };

        QCOMPARE(TryMoveFileNoReplace(source, target, options).ok(), moved);
        QCOMPARE(scriptExit, 0);
        // A change during the copy must be noticed before the copy gets its name, so copyPlaced is
        // not reached: moved is false, afterCopy is false, and false is expected. A change made
        // inside copyPlaced comes later, so there the hook has run although the move fails.
        QCOMPARE(wasPlaced, moved || afterCopy);
        // The whole listing is compared, so a private name left beside the source would fail the
        // row as well as a wrongly removed source.
        QCOMPARE(ListTree(folder), sourceFolderAfter);
        if (moved) {
            QCOMPARE(ReadTestFile(target), content);
        } else {
            // The copy went; what the other program left is as it left it.
            QCOMPARE(ListTree(m_root + "/Save"), QList<QByteArray>{});
            QCOMPARE(ReadTestFile(source), sourceAfter);
            // After a rename away the file lives on under the new name, and the move must not have
            // followed the inode there: its content has to be complete.
            if (sourceFolderAfter.contains("L1.doc.kept")) {
                QCOMPARE(ReadTestFile(source + ".kept"), content);
            }
        }
    }

    // A real SIGKILL of a process in the middle of a copy, then a second run.
    void killedMidCopy_data()
    {
        QTest::addColumn<bool>("named");
        QTest::newRow("anonymous temporary") << false;
        QTest::newRow("named temporary") << true;
    }

    void killedMidCopy()
    {
        QFETCH(bool, named);

        const QByteArray source = m_root + "/L1.doc";
        const QByteArray target = m_root + "/Save/L1.doc";
        const QByteArray content = RandomTestContent(3 * 1024 * 1024 + 11);
        QVERIFY(WriteTestFile(source, content));
        // The inode is kept to tell an untouched source from one that was removed and written
        // again with the same bytes.
        const struct stat before = TestFileStatus(source);

        ChildProcess child;
        // The child reports "copying" and is killed after that, so the signal lands with the copy
        // unfinished; target must then be absent, since a partial file may not appear under the
        // final name.
        QVERIFY(child.start({QLatin1String(named ? "named" : "anonymous"),
                             QFile::decodeName(source), QFile::decodeName(target)},
                            "copying"));
        QVERIFY(child.kill());

        QCOMPARE(ReadTestFile(source), content);
        QCOMPARE(TestFileStatus(source).st_ino, before.st_ino);
        QVERIFY(!PathExists(target));
        // Only a named temporary can outlive its process.
        QCOMPARE(moveLeftovers(m_root + "/Save").size(), named ? 1 : 0);

        // The killed child's leftover must be older than runStart, or the second run would take it
        // for a newer file and leave it. The last listing, L1.doc alone, checks that it was
        // cleared.
        pauseForTimeStamps();
        MoveFileOptions secondRun;
        secondRun.alwaysCopy = true;
        secondRun.namedTemporary = named;
        secondRun.runStart = now();
        QVERIFY(TryMoveFileNoReplace(source, target, secondRun).ok());
        QVERIFY(!PathExists(source));
        QCOMPARE(ReadTestFile(target), content);
        QCOMPARE(ListTree(m_root + "/Save"), QList<QByteArray>{"L1.doc"});
    }

    // A batch killed while it removes its sources: every copy is whole in
    // the target before the first source goes, so each file is whole in its
    // place, or in both places (which the next run settles), or gone from its
    // place with its copy in the target; no temporary stays.
    void killedInsideABatch_data()
    {
        QTest::addColumn<int>("removed");
        QTest::newRow("copies durable, no source gone yet") << 0;
        QTest::newRow("some sources gone") << 3;
    }

    void killedInsideABatch()
    {
        QFETCH(int, removed);
        bool alwaysCopy = false;
        const QByteArray from = copyRoadSource(alwaysCopy);
        QVERIFY(!from.isEmpty());
        const QByteArray to = m_root + "/Save";
        constexpr int count = 6;
        QList<QByteArray> contents;
        for (int i = 0; i < count; ++i) {
            // The sizes run from 1000 to 1,501,000 bytes, so the batch mixes files below and above
            // 1 MiB. All differ, so a copy that landed under a wrong name would not match.
            contents.append(RandomTestContent(1000 + 300000 * i));
            QVERIFY(WriteTestFile(from + "/F" + QByteArray::number(i), contents.last()));
        }

        ChildProcess child;
        // The child gets the file count and how many sources to remove before it reports
        // "removing". The signal therefore falls at a known point, and count - removed sources
        // must still be there.
        QVERIFY(
            child.start({QStringLiteral("batch"), QFile::decodeName(from), QFile::decodeName(to),
                         QString::number(count), QString::number(removed)},
                        "removing"));
        QVERIFY(child.kill());

        QCOMPARE(moveLeftovers(to).size(), 0);
        QCOMPARE(moveLeftovers(from).size(), 0);
        int inPlace = 0;
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "F" + QByteArray::number(i);
            // Checked for every file, whether or not its source is still there: with 3 sources
            // gone, the copy is the only one left of those files.
            QCOMPARE(ReadTestFile(to + '/' + name), contents[i]);
            if (PathExists(from + '/' + name)) {
                ++inPlace;
                QCOMPARE(ReadTestFile(from + '/' + name), contents[i]);
                // What the next run does with a file in both places.
                FileDescriptor fromFolder(::open(from.constData(), O_RDONLY | O_DIRECTORY));
                FileDescriptor toFolder(::open(to.constData(), O_RDONLY | O_DIRECTORY));
                // The first pair names the copy to keep, the second the one to remove; the
                // listings below show it, with nothing left in from and all six files in to.
                // Swapping them would empty the target instead.
                QVERIFY(RemoveIdenticalCopy({toFolder.get(), name}, {fromFolder.get(), name}));
            }
        }
        // With removed at 3, three of the six sources must be found: more would mean a removal was
        // reported but not made, fewer that the batch had gone on past the point it reported.
        QCOMPARE(inPlace, count - removed);
        QCOMPARE(ListTree(from), QList<QByteArray>());
        QCOMPARE(ListTree(to).size(), count);
    }

    // Files of every size around the copy's block, one batch across file
    // systems: each copy ends where its source does, whole.
    void batchCopiesEverySizeWhole()
    {
        bool alwaysCopy = false;
        const QByteArray from = copyRoadSource(alwaysCopy);
        QVERIFY(!from.isEmpty());
        const QByteArray to = m_root + "/Save";
        constexpr qint64 block = 1024 * 1024;
        // The edges lie at the block: nothing to read, a single byte, one byte short of a block,
        // an exact block, one byte over. The exact multiples matter because the last read is then
        // full and the end shows only on the next one.
        const QList<qint64> sizes{0, 1, block - 1, block, block + 1, 2 * block, 3 * block + 17};
        for (qsizetype i = 0; i < sizes.size(); ++i)
            QVERIFY(
                WriteTestFile(from + "/F" + QByteArray::number(i), RandomTestContent(sizes[i])));
        MoveFileOptions options;
        options.alwaysCopy = alwaysCopy;
        MoveBatch batch(options);
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            const QByteArray name = "/F" + QByteArray::number(i);
            // start() gives a value only when it settles the file on the spot. Here each must come
            // back empty, meaning that the file waits in the batch and its result comes from
            // finish(). The status taken beforehand is what the batch knows of the source.
            QVERIFY(!batch.start(i, from + name, to + name, TestFileStatus(from + name)));
        }
        // The key given to start() comes back with the result, so it indexes sizes and the failure
        // message can name the size at fault.
        for (const auto &[key, result] : batch.finish())
            QVERIFY2(result.ok(), qPrintable(QString::number(sizes[key])));
        QCOMPARE(ListTree(from), QList<QByteArray>());
        for (qsizetype i = 0; i < sizes.size(); ++i)
            QCOMPARE(ReadTestFile(to + "/F" + QByteArray::number(i)), RandomTestContent(sizes[i]));
    }

    // A batch puts every copy in place before the first source goes; a
    // source changed once copied stays whole, its copy taken back, and the
    // others go.
    void batchPlacesEveryCopyBeforeAnySourceGoes()
    {
        bool alwaysCopy = false;
        const QByteArray from = copyRoadSource(alwaysCopy);
        QVERIFY(!from.isEmpty());
        const QByteArray to = m_root + "/Save";
        constexpr int count = 5;
        for (int i = 0; i < count; ++i)
            QVERIFY(
                WriteTestFile(from + "/F" + QByteArray::number(i), RandomTestContent(4000 + i)));
        MoveFileOptions options;
        options.alwaysCopy = alwaysCopy;
        int removals = 0;
        options.copyPlaced = [&] {
            // The hook runs for each file, but only its first call falls before any source has
            // gone. Later calls return at once, because the listings would no longer hold and F3
            // would receive more than one byte.
            if (removals++ > 0)
                return;
            // All five names on both sides at this moment prove the order: every copy placed, no
            // source removed. A failing QCOMPARE returns only from the lambda; the test is still
            // marked failed while the batch goes on.
            QCOMPARE(ListTree(to).size(), count);
            QCOMPARE(ListTree(from).size(), count);
            // Another program writes to F3 after its copy was made.
            QCOMPARE(QProcess::execute(QStringLiteral("/bin/sh"),
                                       {QStringLiteral("-c"), QStringLiteral("printf x >> \"$1\""),
                                        QStringLiteral("sh"), QFile::decodeName(from + "/F3")}),
                     0);
        };
        MoveBatch batch(options);
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "/F" + QByteArray::number(i);
            const struct stat examined = TestFileStatus(from + name);
            QVERIFY(!batch.start(i, from + name, to + name, examined).has_value());
        }
        const QList<std::pair<qsizetype, FileResult>> results = batch.finish();
        QCOMPARE(results.size(), count);
        // Only key 3, the file written to in the hook, may report a change. One changed source
        // must not stop the batch or alter the results of the others.
        for (const auto &[key, result] : results)
            QCOMPARE(result.error, key == 3 ? int(FileResult::ChangedMeanwhile) : 0);
        QCOMPARE(ListTree(from), QList<QByteArray>{"F3"});
        // F3 held 4000 + 3 bytes and gained one, so the 4004 bytes left are the other program's
        // version, not the copied one.
        QCOMPARE(ReadTestFile(from + "/F3"), RandomTestContent(4003) + 'x');
        QCOMPARE(ListTree(to), (QList<QByteArray>{"F0", "F1", "F2", "F4"}));
        QCOMPARE(ReadTestFile(to + "/F4"), RandomTestContent(4004));
    }

    void leftoversRemoved_data()
    {
        QTest::addColumn<QByteArray>("entry"); // in the notation of MakeTree
        QTest::addColumn<bool>("beforeRun");
        QTest::addColumn<bool>("lockedByLiveProcess");
        QTest::addColumn<bool>("removed");

        // Together the rows draw the limits of what may be deleted: ".purge-", lower-case hex
        // digits (2 and 16 are accepted, 17 are not), then ".tmp" as the very end, and a regular
        // file that is older than the run and not locked. A name that misses on any point belongs
        // to someone else and has to stay.
        const QByteArray ours = ".purge-0123456789abcdef.tmp";
        QTest::newRow("ours, from an earlier run") << ours << true << false << true;
        QTest::newRow("short name of earlier versions")
            << QByteArray(".purge-1f.tmp") << true << false << true;
        QTest::newRow("ours, still being written") << ours << true << true << false;
        QTest::newRow("ours, newer than the run") << ours << false << false << false;
        QTest::newRow("other hidden name")
            << QByteArray(".purge-notes.tmp") << true << false << false;
        QTest::newRow("upper-case digits")
            << QByteArray(".purge-0123ABCD.tmp") << true << false << false;
        QTest::newRow("seventeen digits")
            << QByteArray(".purge-0123456789abcdef0.tmp") << true << false << false;
        QTest::newRow("without the dot") << QByteArray("purge-0123.tmp") << true << false << false;
        QTest::newRow("another extension after")
            << QByteArray(".purge-0123.tmp.doc") << true << false << false;
        QTest::newRow("folder") << QByteArray(".purge-0123.tmp/") << true << false << false;
        QTest::newRow("link") << QByteArray(".purge-0123.tmp -> L0.doc") << true << false << false;
    }

    void leftoversRemoved()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, beforeRun);
        QFETCH(bool, lockedByLiveProcess);
        QFETCH(bool, removed);

        const QByteArray save = m_root + "/Save";
        QVERIFY(MakeTree(save, {"L0.doc"}));
        QVERIFY(WriteTestFile(m_root + "/L1.doc", "moved"));
        MoveFileOptions options;
        options.alwaysCopy = true;
        // The order of three events decides the row: for a newer entry, clock, pause, entry; for
        // an older one, entry, pause, clock further down. Without the pause both could carry the
        // same tick and the age would be undecided.
        if (!beforeRun) {
            options.runStart = now();
            pauseForTimeStamps();
        }
        QVERIFY(MakeTree(save, {entry}));
        ChildProcess holder;
        // Starts before runStart is read, so the entry is old enough to be removed and only the
        // lock held by the living child protects it.
        if (lockedByLiveProcess) {
            const QString path = QFile::decodeName(save + '/' + entry);
            QVERIFY(holder.start({QStringLiteral("lock"), path}, "locked"));
        }
        if (beforeRun) {
            pauseForTimeStamps();
            options.runStart = now();
        }
        const QList<QByteArray> before = ListTree(save);

        QVERIFY(TryMoveFileNoReplace(m_root + "/L1.doc", save + "/L1.doc", options).ok());

        QList<QByteArray> expected = before;
        expected.append("L1.doc");
        if (removed) {
            expected.removeAll(entry);
        }
        // L1.doc was appended at the end, but the listing is ordered by bytes: "purge-0123.tmp"
        // sorts after "L1.doc", so without the sort that row would fail for its order alone.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(ListTree(save), expected);
        // MakeTree fills a file with its own name, so this shows that L0.doc was not touched, in
        // particular not through the link that points to it.
        QCOMPARE(ReadTestFile(save + "/L0.doc"), QByteArray("L0.doc"));
        if (lockedByLiveProcess) {
            QVERIFY(holder.kill());
        }
    }

    // A leftover of an earlier run no longer fills a small backup file system.
    void leftoverNoLongerBlocksSpace()
    {
        TmpfsMount small("4m");
        if (!small.isMounted()) {
            QSKIP(small.error().constData());
        }
        // The numbers make the clean-up necessary: 3 MiB of leftover and 2 MiB of new file do not
        // fit into 4 MiB, so the move succeeds only if the leftover goes before the copy needs its
        // space. The pause below keeps it older than runStart.
        QVERIFY(WriteTestFile(small.path() + "/.purge-00000000deadbeef.tmp",
                              RandomTestContent(3 * 1024 * 1024)));
        pauseForTimeStamps();
        const QByteArray content = RandomTestContent(2 * 1024 * 1024);
        QVERIFY(WriteTestFile(m_root + "/L1.doc", content));

        MoveFileOptions options;
        options.runStart = now();
        QVERIFY(TryMoveFileNoReplace(m_root + "/L1.doc", small.path() + "/L1.doc", options).ok());
        QCOMPARE(ReadTestFile(small.path() + "/L1.doc"), content);
        QCOMPARE(ListTree(small.path()), QList<QByteArray>{"L1.doc"});
        QVERIFY(!PathExists(m_root + "/L1.doc"));
    }

    void fullFileSystem_data()
    {
        QTest::addColumn<bool>("named");
        QTest::newRow("anonymous temporary") << false;
        QTest::newRow("named temporary") << true;
    }

    void fullFileSystem()
    {
        QFETCH(bool, named);
        TmpfsMount small("1m");
        if (!small.isMounted()) {
            QSKIP(small.error().constData());
        }
        // An anonymous temporary has no name, so a listing cannot reveal one that was never
        // released; the free space can. It is read before the move and must be the same
        // afterwards.
        const qint64 freeBefore = small.freeBytes();
        const QByteArray content = RandomTestContent(3 * 1024 * 1024);
        QVERIFY(WriteTestFile(m_root + "/L1.doc", content));

        MoveFileOptions options;
        options.namedTemporary = named;
        QVERIFY(!TryMoveFileNoReplace(m_root + "/L1.doc", small.path() + "/L1.doc", options).ok());
        QCOMPARE(ReadTestFile(m_root + "/L1.doc"), content);
        QCOMPARE(ListTree(small.path()), QList<QByteArray>{});
        QCOMPARE(small.freeBytes(), freeBefore);
    }

    // Why a move failed, as the step that failed found it, with real faults.
    void failureReason_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<bool>("alwaysCopy");
        QTest::addColumn<bool>("named");
        QTest::addColumn<int>("error");

        // The error column holds both errno values and FileResult's own reasons in one int. These
        // constants turn the reasons into int, which is the type that addColumn declares and
        // QFETCH asks for.
        const int taken = FileResult::TargetExists;
        const int changed = FileResult::ChangedMeanwhile;
        const int notMovable = FileResult::NotMovable;
        QTest::newRow("name taken, rename") << "taken"_ba << false << false << taken;
        QTest::newRow("name taken, copy") << "taken"_ba << true << false << taken;
        QTest::newRow("full target file system") << "full"_ba << false << false << ENOSPC;
        QTest::newRow("full target file system, named temporary")
            << "full"_ba << false << true << ENOSPC;
        QTest::newRow("read-only target file system") << "read-only"_ba << false << false << EROFS;
        QTest::newRow("read-only target file system, named temporary")
            << "read-only"_ba << false << true << EROFS;
        QTest::newRow("source appended to during the copy")
            << "appended"_ba << true << false << changed;
        QTest::newRow("source deleted during the copy") << "deleted"_ba << true << false << changed;
        QTest::newRow("copy broken") << "broken"_ba << true << false << EIO;
        QTest::newRow("source missing") << "missing"_ba << false << false << ENOENT;
        QTest::newRow("source is a folder") << "folder"_ba << false << false << notMovable;
        QTest::newRow("fifo to copy") << "fifo"_ba << true << false << notMovable;
        QTest::newRow("no right in the target folder, rename")
            << "no right"_ba << false << false << EACCES;
        QTest::newRow("no right in the target folder, copy")
            << "no right"_ba << true << false << EACCES;
    }

    void failureReason()
    {
        QFETCH(QByteArray, fault);
        QFETCH(bool, alwaysCopy);
        QFETCH(bool, named);
        QFETCH(int, error);

        const QByteArray source = m_root + "/L1.doc";
        QByteArray targetFolder = m_root + "/Save";
        std::unique_ptr<TmpfsMount> mount;
        if (fault == "full" || fault == "read-only") {
            mount = std::make_unique<TmpfsMount>("1m");
            // A tmpfs serves both faults: 1 MiB is too small for the source of 3 MiB + 7 bytes,
            // and a read-only mount refuses the temporary. Where mounting is not possible the row
            // is skipped, not failed, as the fault cannot be produced.
            if (!mount->isMounted() || (fault == "read-only" && !mount->makeReadOnly())) {
                QSKIP(mount->error().constData());
            }
            targetFolder = mount->path();
        }
        const QByteArray target = targetFolder + "/L1.doc";
        const QByteArray content = RandomTestContent(3 * 1024 * 1024 + 7);
        // Holds what the source must contain after the failed move; clear() makes it null, which
        // means that there is no content to compare. For the fifo this matters most, since opening
        // one for reading would block until a writer came.
        QByteArray sourceAfter = content;
        if (fault == "folder") {
            QVERIFY(::mkdir(source.constData(), 0755) == 0);
            sourceAfter.clear();
        } else if (fault == "fifo") {
            QVERIFY(::mkfifo(source.constData(), 0644) == 0);
            sourceAfter.clear();
        } else if (fault == "missing") {
            sourceAfter.clear();
        } else {
            QVERIFY(WriteTestFile(source, content));
        }
        if (fault == "taken") {
            QVERIFY(WriteTestFile(target, "earlier"));
        }

        MoveFileOptions options;
        options.alwaysCopy = alwaysCopy;
        options.namedTemporary = named;
        // Another program acts on the source after the first block.
        QByteArray script;
        if (fault == "appended") {
            script = "printf 'more' >> \"$1\"";
            sourceAfter += "more";
        } else if (fault == "deleted") {
            script = "rm \"$1\"";
            sourceAfter.clear();
        }
        int steps = 0;
        options.copyStep = [&](qint64) {
            ++steps;
            // The script runs at the first step only, so "more" is appended once and sourceAfter
            // stays right however many blocks the copy takes.
            if (steps == 1 && !script.isEmpty()) {
                QProcess::execute(QStringLiteral("/bin/sh"),
                                  {QStringLiteral("-c"), QString::fromUtf8(script),
                                   QStringLiteral("sh"), QFile::decodeName(source)});
            }
            // Returning false breaks off the copy, which the row expects to come back as EIO. In
            // all other rows the hook lets the copy continue, so the failure must come from the
            // fault itself.
            return fault != "broken";
        };

        int result = 0;
        if (fault == "no right") {
            // Tests run as root, whom no permission stops: the move is made by
            // a child that becomes nobody, which owns the source and its folder.
            if (::geteuid() != 0) {
                QSKIP("acting as another user needs root");
            }
            // A temporary folder is created with mode 0700, which nobody could not enter. m_root
            // goes to nobody, so the source could be removed, but Save stays with root: creating
            // the target there is what fails, with EACCES.
            QVERIFY(::chmod(NativePath(m_dir.path()).constData(), 0755) == 0);
            QVERIFY(::chown(m_root.constData(), 65534, 65534) == 0);
            QVERIFY(::chown(source.constData(), 65534, 65534) == 0);
            const QByteArray answer = ChildProcess::answer(
                {QStringLiteral("nobody"), alwaysCopy ? QStringLiteral("copy") : u"rename"_s,
                 QFile::decodeName(source), QFile::decodeName(target)});
            // Without this check a child that failed would give an empty answer, which toInt()
            // turns into 0, hiding the real cause behind a mismatch with EACCES.
            QVERIFY(!answer.isEmpty());
            result = answer.toInt();
        } else {
            result = TryMoveFileNoReplace(source, target, options).error;
        }

        QCOMPARE(result, error);
        // The source as the fault left it; nothing new beside the target.
        if (!sourceAfter.isNull()) {
            QCOMPARE(ReadTestFile(source), sourceAfter);
        }
        // The target folder must be as it was before the move: empty, or holding just the earlier
        // file when the name was taken. A temporary left behind by the failing step would show
        // here.
        QCOMPARE(ListTree(targetFolder),
                 fault == "taken" ? QList<QByteArray>{"L1.doc"} : QList<QByteArray>{});
        if (fault == "taken") {
            QCOMPARE(ReadTestFile(target), "earlier"_ba);
        }
    }

    // On a file system that cannot rename without replacing, the rename is a
    // hard link and the checked removal of the source, and a named temporary
    // takes its name the same way.
    void withoutRenameNoReplace_data()
    {
        QTest::addColumn<bool>("alwaysCopy");
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("nameTaken");
        QTest::addColumn<bool>("replacedOncePlaced");
        QTest::addColumn<int>("error");

        const int taken = FileResult::TargetExists;
        const int changed = FileResult::ChangedMeanwhile;
        QTest::newRow("rename") << false << false << false << false << 0;
        QTest::newRow("rename, name taken") << false << false << true << false << taken;
        QTest::newRow("rename, source replaced once linked")
            << false << false << false << true << changed;
        QTest::newRow("copy, named temporary") << true << true << false << false << 0;
        QTest::newRow("copy, named temporary, name taken")
            << true << true << true << false << taken;
        QTest::newRow("copy, source replaced once copied")
            << true << false << false << true << changed;
    }

    void withoutRenameNoReplace()
    {
        QFETCH(bool, alwaysCopy);
        QFETCH(bool, named);
        QFETCH(bool, nameTaken);
        QFETCH(bool, replacedOncePlaced);
        QFETCH(int, error);

        const QByteArray source = m_root + "/L1.doc";
        const QByteArray target = m_root + "/Save/L1.doc";
        const QByteArray content = RandomTestContent(2 * 1024 * 1024 + 1);
        QVERIFY(WriteTestFile(source, content));
        if (nameTaken) {
            QVERIFY(WriteTestFile(target, "earlier"));
        }
        MoveFileOptions options;
        options.alwaysCopy = alwaysCopy;
        options.namedTemporary = named;
        // Forces the road for file systems without a no-replace rename, so it is tested wherever
        // the tests run.
        options.renameRoad = RenameRoad::Fallback;
        if (replacedOncePlaced) {
            // In the row "rename, source replaced once linked" no copy is made, yet this hook must
            // run: it also marks the moment when the hard link is in place and the source is not
            // yet removed.
            options.copyPlaced = [&] {
                QProcess::execute(
                    QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("printf 'new version' > \"$1.new\" && mv \"$1.new\" \"$1\""),
                     QStringLiteral("sh"), QFile::decodeName(source)});
            };
        }

        QCOMPARE(TryMoveFileNoReplace(source, target, options).error, error);
        if (error == 0) {
            QVERIFY(!PathExists(source));
            QCOMPARE(ReadTestFile(target), content);
        } else {
            // After the replacement the name holds a different inode from the one that was linked
            // or copied. Removing by name alone would delete the new version, so it must still be
            // there, and the target placed a moment before must be taken back.
            QCOMPARE(ReadTestFile(source), replacedOncePlaced ? "new version"_ba : content);
            QCOMPARE(ReadTestFile(target), nameTaken ? "earlier"_ba : QByteArray());
        }
        // No private name or temporary stays on either side.
        QCOMPARE(moveLeftovers(m_root), QList<QByteArray>{});
        QCOMPARE(ListTree(m_root + "/Save"),
                 error == 0 || nameTaken ? QList<QByteArray>{"L1.doc"} : QList<QByteArray>{});
    }

    // Paths right at the length limit: the move works across file systems as
    // it does on one.
    void longPaths_data()
    {
        QTest::addColumn<bool>("acrossFileSystems");
        QTest::addColumn<bool>("longSource");
        QTest::addColumn<bool>("named");
        QTest::newRow("one file system") << false << true << false;
        QTest::newRow("across, long target") << true << false << false;
        QTest::newRow("across, long target, named temporary") << true << false << true;
        QTest::newRow("across, long source") << true << true << false;
    }

    void longPaths()
    {
        QFETCH(bool, acrossFileSystems);
        QFETCH(bool, longSource);
        QFETCH(bool, named);

        QByteArray sourceRoot = m_root;
        if (acrossFileSystems) {
            sourceRoot = m_other.beside(m_root);
            if (sourceRoot.isEmpty()) {
                QSKIP("no second file system: no tmpfs could be mounted and /dev/shm is missing");
            }
        }
        // Folders deep enough that "<folder>/L1.doc" is as long as a path may be.
        const QByteArray name = "L1.doc";
        // Builds nested folders until the path has the wanted length, and returns an empty path on
        // failure. The first folder may already exist; a deeper level must be new.
        auto deepFolder = [&](QByteArray folder) {
            // PATH_MAX counts the final null byte, so the longest usable path is PATH_MAX - 1.
            // With 4096 that leaves 4095 - 1 for the slash - 6 for "L1.doc" = 4088 for the folder.
            const qsizetype wanted = PATH_MAX - 1 - 1 - name.size();
            if (::mkdir(folder.constData(), 0755) != 0 && errno != EEXIST) {
                return QByteArray();
            }
            while (folder.size() < wanted) {
                // A remainder of 1 must not arise, as it would leave a slash without a name. With
                // 202 left, 200 letters would take 201 and leave 1; remaining - 3 gives 199
                // letters, takes 200 and leaves 2, which the next level fills with one letter.
                // With 201 left, a single level of 200 letters ends it.
                const qsizetype remaining = wanted - folder.size();
                // Each level is "/" and up to 200 letters; none is left with no room.
                const qsizetype part =
                    remaining > 201 ? std::min<qsizetype>(200, remaining - 3) : remaining - 1;
                folder += '/' + QByteArray(part, 'd');
                if (::mkdir(folder.constData(), 0755) != 0) {
                    return QByteArray();
                }
            }
            return folder;
        };
        // Only one side is at the limit, so a failure points to that side's handling.
        const QByteArray sourceFolder = longSource ? deepFolder(sourceRoot + "/s") : sourceRoot;
        const QByteArray targetFolder = longSource ? m_root + "/Save" : deepFolder(m_root + "/t");
        QVERIFY(!sourceFolder.isEmpty() && !targetFolder.isEmpty());
        const QByteArray source = sourceFolder + '/' + name;
        const QByteArray target = targetFolder + '/' + name;
        // Guards the set-up: if a root were too long or the arithmetic slipped, the row would
        // otherwise test an ordinary path.
        QCOMPARE(qMax(source.size(), target.size()), qsizetype(PATH_MAX - 1));
        const QByteArray content = RandomTestContent(2 * 1024 * 1024 + 3);
        QVERIFY(WriteTestFile(source, content));

        MoveFileOptions options;
        // In a folder of 4088 characters a temporary such as ".purge-0123456789abcdef.tmp" (27
        // characters) would make a full path of 4116, beyond the limit. The move can pass only if
        // it does not open its temporary by full path.
        options.namedTemporary = named;
        QVERIFY(TryMoveFileNoReplace(source, target, options).ok());
        QVERIFY(!PathExists(source));
        QCOMPARE(ReadTestFile(target), content);
        QCOMPARE(moveLeftovers(targetFolder), QList<QByteArray>{});
    }
};

// Runs with a QCoreApplication and needs no display, while QProcess still gets the application
// object. The moc include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMoveFile)
#include "tst_movefile.moc"
