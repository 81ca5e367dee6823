/*
 * Each test writes a journal by hand in the state a killed run would leave it, with deletion
 * intentions that have no outcome after them, then calls RecoverStoppedRuns on the journal folder
 * and reads the same file back. What is on disk decides the expected outcome: an image still
 * present must end as kept, a missing one as deleted. RecoveryFolders gives each test its own
 * temporary tree, so no state passes from one data row to the next. The folders must be made
 * before the journal is written, and the journal must be complete before the recovery starts.
 */
#include "common/FileDescriptor.h"
#include "common/LocalTime.h"
#include "fixtures/FileTree.h"
#include "purge/journal/JournalCsv.h"
#include "purge/journal/JournalEntry.h"
#include "purge/journal/JournalReader.h"
#include "purge/journal/JournalSettledMark.h"
#include "purge/restore/StoppedRunRecovery.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>

using namespace Qt::StringLiterals;

namespace {

JournalEntry entryOf(const QString &action, const QByteArray &source,
                     const QByteArray &destination = {})
{
    JournalEntry entry;
    entry.time = LocalTimeNow();
    entry.phase = u"images"_s;
    entry.action = action;
    entry.source = source;
    entry.destination = destination;
    return entry;
}

// A base with one image that stays, and a folder for journals, in a temporary folder.
struct RecoveryFolders {
    // Must stay the first member: the paths below are initialised in declaration order, each from
    // the ones above it. The tree is removed when this object is destroyed.
    QTemporaryDir dir;
    QByteArray root = QFile::encodeName(dir.path());
    QByteArray base = root + "/Base/";
    QByteArray journals = root + "/Journals";
    QByteArray journal = journals + "/20260101-120000_purge_Base.csv";
    QByteArray stays = base + "Images/stays.jpg";

    // Creates the image and the folders but not the journal file, which each test writes itself.
    bool made() { return dir.isValid() && MakeTree(root, {"Base/Images/stays.jpg", "Journals/"}); }
};

} // namespace

// A run killed between a chunk's intentions and its outcomes is settled by
// the next run, whatever the length of the journal it left.
class TestStoppedRuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lastChunkSettledWhateverTheJournalsLength_data()
    {
        QTest::addColumn<int>("settledFiles");
        QTest::addColumn<QByteArray>("namePart");
        QTest::newRow("short journal, read whole") << 10 << QByteArray("file");
        QTest::newRow("journal read whole, in several blocks")
            << 1000 << QByteArray("file \"quoted\"\nover two lines");
        // Some 9 MB of lines: only the journal's tail is read, from a line cut in two.
        QTest::newRow("journal longer than the part read") << 30000 << QByteArray("file");
        // The tail is read in blocks: a record cut where its quoted name
        // holds a line end is not cut there.
        QTest::newRow("names holding line ends and quotes")
            << 30000 << QByteArray("file \"quoted\"\nover\r\ntwo lines,");
    }
    void lastChunkSettledWhateverTheJournalsLength()
    {
        QFETCH(int, settledFiles);
        QFETCH(QByteArray, namePart);
        RecoveryFolders folders;
        QVERIFY(folders.made());
        const QByteArray &base = folders.base;
        const QByteArray &stays = folders.stays;
        const QByteArray &journal = folders.journal;
        // Never created on disk, so the recovery finds its intention without a file, as if the run
        // had died just after deleting it.
        const QByteArray gone = base + "Images/gone.jpg";

        QByteArray text = JournalHeader() + '\n';
        // Each pass adds an intention and its outcome, so these files need nothing from the
        // recovery and serve only to lengthen the journal.
        for (int i = 0; i < settledFiles; ++i) {
            const QByteArray path = base + "Images/earlier-" + namePart + "-of-a-long-run-" +
                                    QByteArray::number(i) + ".jpg";
            text += JournalLine(entryOf(JournalAction::WouldDelete, path));
            text += JournalLine(entryOf(JournalAction::Deleted, path));
        }
        // The order of these two intentions matters: the checks on the last two entries expect the
        // outcomes in the same order.
        text += JournalLine(entryOf(JournalAction::WouldDelete, stays));
        text += JournalLine(entryOf(JournalAction::WouldDelete, gone));
        QVERIFY(WriteTestFile(journal, text));

        QStringList reports;
        const RecoveryFigures figures = RecoverStoppedRuns(
            folders.journals, base, [&](const QString &text) { reports.append(text); });
        QCOMPARE(reports, QStringList());
        QCOMPARE(figures.journals, 1);
        QCOMPARE(figures.untouched, 1);
        QCOMPARE(figures.finished, 1);

        const QList<JournalEntry> entries = ReadJournal(journal);
        // Two lines per settled file, the two open intentions and the two outcomes added by the
        // recovery: with 10 settled files, 20 + 2 + 2 = 24 entries, the outcomes at indexes 22 and
        // 23.
        QCOMPARE(entries.size(), 2 * settledFiles + 4);
        QCOMPARE(entries[entries.size() - 2].source, stays);
        QCOMPARE(entries[entries.size() - 2].action, JournalAction::Kept);
        QCOMPARE(entries[entries.size() - 2].destination, "purge interrompue"_ba);
        QCOMPARE(entries.last().source, gone);
        QCOMPARE(entries.last().action, JournalAction::Deleted);

        // Settled once: the next run finds nothing more to do.
        const RecoveryFigures again = RecoverStoppedRuns(folders.journals, base, {});
        QCOMPARE(again.journals, 0);
    }

    // A journal marked settled is passed over unread, but only at the size it
    // had when marked: one that grew since is read, and marked again once settled.
    void settledMarkHoldsAtItsSizeOnly_data()
    {
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("grewSince");
        QTest::newRow("never marked") << false << false;
        QTest::newRow("marked at its size") << true << false;
        QTest::newRow("marked, then grew") << true << true;
    }
    void settledMarkHoldsAtItsSizeOnly()
    {
        QFETCH(bool, marked);
        QFETCH(bool, grewSince);
        RecoveryFolders folders;
        QVERIFY(folders.made());
        const QByteArray &stays = folders.stays;
        const QByteArray &journal = folders.journal;
        const QByteArray settled = JournalHeader() + '\n' +
                                   JournalLine(entryOf(JournalAction::WouldDelete, stays)) +
                                   JournalLine(entryOf(JournalAction::Kept, stays));
        // A second intention for a file that already has an outcome above: the earlier Kept line
        // must not count as its answer.
        const QByteArray unsettled = JournalLine(entryOf(JournalAction::WouldDelete, stays));
        // A journal that is to grow starts fully settled and gets its open intention after the
        // marking. In the other rows the intention is there from the start, so the marked one
        // shows that the mark is believed over the content.
        QVERIFY(WriteTestFile(journal, grewSince ? settled : settled + unsettled));
        // Opens the journal anew at each call; the temporary descriptor lives until the end of the
        // expression that uses it.
        const auto opened = [&] {
            return FileDescriptor(::open(journal.constData(), O_RDONLY | O_CLOEXEC));
        };
        const auto isMarked = [&] { return JournalMarkedSettled(opened().get()); };
        if (marked) {
            MarkJournalSettled(opened().get());
            if (!isMarked())
                QSKIP("the temporary folder's file system keeps no extended attributes");
        }
        if (grewSince) {
            // The block closes the file on leaving, which flushes the buffered line before the
            // journal is read below.
            QFile file(QFile::decodeName(journal));
            QVERIFY(file.open(QIODevice::Append));
            QCOMPARE(file.write(unsettled), unsettled.size());
        }
        const QByteArray before = ReadTestFile(journal);

        const RecoveryFigures figures = RecoverStoppedRuns(folders.journals, folders.base, {});

        // True for the second row alone, where the open intention stays unanswered and the bytes
        // must not change.
        const bool passedOver = marked && !grewSince;
        QCOMPARE(figures.journals, passedOver ? 0 : 1);
        QCOMPARE(figures.untouched, passedOver ? 0 : 1);
        if (passedOver)
            QCOMPARE(ReadTestFile(journal), before);
        else
            QCOMPARE(ReadJournal(journal).last().action, JournalAction::Kept);
        // Holds in all three rows: the mark is either left in place or set by the recovery once it
        // has settled the journal.
        QVERIFY(isMarked());
    }
};

QTEST_GUILESS_MAIN(TestStoppedRuns)
#include "tst_stoppedruns.moc"
