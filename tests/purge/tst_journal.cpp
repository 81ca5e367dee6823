/*
 * Checks the purge journal from the spelling of one path up to whole purge and restore runs. The
 * tests share a scratch folder, m_root, that is renewed around every run; the larger ones build a
 * small base and backup in it, act on them, then compare the tree and read the CSV back through
 * ReadJournal. The writer and the reader are therefore tested against each other, while
 * lineFormat() pins the exact bytes. A function whose name ends in _data fills a table by column
 * name, and the test of the same name runs once per row.
 */
#include "DisposeOne.h"
#include "common/Exception.h"
#include "common/PathText.h"
#include "fixtures/FileTree.h"
#include "fixtures/TestFolders.h"
#include "fixtures/TmpfsMount.h"
#include "purge/OutcomeText.h"
#include "purge/PurgeChecks.h"
#include "purge/disposal/PurgeDisposal.h"
#include "purge/journal/JournalCsv.h"
#include "purge/journal/JournalEntry.h"
#include "purge/journal/JournalLocation.h"
#include "purge/journal/JournalReader.h"
#include "purge/journal/JournalWriter.h"
#include "purge/restore/JournalRestore.h"
#include "purge/restore/RestoreScope.h"

#include <QLocale>
#include <QProcess>
#include <QTest>
#include <QTimeZone>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Size and time are made up and match no file on disk; restorePutsFilesBack() still gets its files
// back with them. The time ends in 123 ms so that a loss of milliseconds would show when an entry
// is read back.
JournalEntry movedEntry(const QByteArray &source, const QByteArray &destination)
{
    JournalEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.phase = u"courriers"_s;
    entry.action = JournalAction::Moved;
    entry.source = source;
    entry.destination = destination;
    entry.size = 3;
    entry.modified = QDateTime::fromMSecsSinceEpoch(1700000000123);
    return entry;
}

// The lines of a journal file, header included.
QList<QByteArray> linesOf(const QByteArray &path)
{
    // A file that ends with a newline splits into one empty piece too many: "h\nx\n" gives "h",
    // "x" and "". Dropping the last one makes the size the number of lines. A newline inside a
    // quoted field would count as a line of its own.
    QList<QByteArray> lines = ReadTestFile(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// The journal's format, its writer and reader, the restore it drives, and the
// disposal that records each file, on real files.
class TestJournal : public QObject {
    Q_OBJECT

private:
    // Holds the scratch folder of the running test; init() must renew it before m_root is read
    // from it.
    PerTestFolder m_temp;
    // Kept as bytes because file names here need not be valid UTF-8. It has no final slash, so the
    // tests add "/name" themselves.
    QByteArray m_root;

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, which is why
    // rows can reuse names such as Base, Save or journal.csv without meeting leftovers.
    void init()
    {
        m_temp.renew();
        m_root = m_temp.nativePath();
    }
    void cleanup() { m_temp.drop(); }

    // Valid UTF-8 is shown as text and a byte that does not decode is shown as \x and two capital
    // hex digits. A backslash is escaped only where it would otherwise read as such an escape.
    void pathText_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "/b/Letters/L1.doc"_ba << u"/b/Letters/L1.doc"_s;
        QTest::newRow("accents") << "/b/Images/\xC3\xA9t\xC3\xA9.jpg"_ba << u"/b/Images/été.jpg"_s;
        // In UTF-8, E9 opens a three-byte sequence, but the "t" after it cannot continue one, so
        // the byte is escaped alone and the "t" stays a letter.
        QTest::newRow("windows-1252 byte")
            << "/b/Images/\xE9t\xE9.jpg"_ba << u"/b/Images/\\xE9t\\xE9.jpg"_s;
        // C3 announces a second byte that never comes, as when a name was cut in the middle of a
        // character.
        QTest::newRow("cut sequence") << "/b/x\xC3"_ba << u"/b/x\\xC3"_s;
        // C0 AF is a forbidden long spelling of "/". Decoding it leniently would put a separator
        // in the text and the two bytes could not be had back.
        QTest::newRow("overlong") << "/b/\xC0\xAF"_ba << u"/b/\\xC0\\xAF"_s;
        // These bytes would decode to U+D800, half of a surrogate pair, which UTF-8 does not
        // allow; each of the three is escaped.
        QTest::newRow("surrogate") << "/b/\xED\xA0\x80"_ba << u"/b/\\xED\\xA0\\x80"_s;
        // The name really contains the four characters \x41. Left alone they would read back as
        // "A", so the backslash itself becomes \x5C and the rest follows unchanged.
        QTest::newRow("escape lookalike") << "/b/a\\x41.doc"_ba << u"/b/a\\x5Cx41.doc"_s;
        // Neither \b nor \xZ can be taken for an escape, since Z is not a hex digit, so both
        // backslashes stay as they are.
        QTest::newRow("lone backslash") << "/b/a\\b\\xZ"_ba << u"/b/a\\b\\xZ"_s;
        // Commas and quotes pass through untouched here; quoting them is the business of the CSV
        // line, as lineFormat() shows.
        QTest::newRow("comma and quote") << "/b/a,\"b\".doc"_ba << u"/b/a,\"b\".doc"_s;
    }
    void pathText()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, text);
        QCOMPARE(PathText(path), text);
        // The way back must give the exact bytes, or a path read from a journal would name another
        // file.
        QCOMPARE(PathFromText(text), path);
    }

    void lineFormat()
    {
        JournalEntry entry = movedEntry("/b/Letters/L,1.doc"_ba, "/s/Letters/L,1.doc"_ba);
        // An explicit offset of 3600 seconds makes the expected text +01:00 whatever the time zone
        // of the machine.
        entry.time = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::OffsetFromUTC, 3600);
        entry.modified = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
        // The entry's time keeps its own offset, while the modification time is written in UTC
        // with a Z, and both show milliseconds even when they are zero. The two paths are quoted
        // because they contain a comma; the other fields stay bare. The line brings its own
        // newline.
        QCOMPARE(JournalLine(entry),
                 "2026-03-04T05:06:07.089+01:00,courriers,d\xC3\xA9plac\xC3\xA9,"
                 "\"/b/Letters/L,1.doc\",\"/s/Letters/L,1.doc\",3,2025-01-02T03:04:05.000Z\n"_ba);
        // The header comes without a newline, so the tests that build a journal by hand add one.
        QCOMPARE(JournalHeader(), "time,phase,action,source,destination,size,modified"_ba);
    }

    void writeAndReadBack()
    {
        // The "journal" folder does not exist yet, so the writer has to make it along with the
        // file.
        const QByteArray path = m_root + "/journal/j.csv";
        // The first name needs all of the CSV quoting: a quote, a comma and a line break, so one
        // entry spans two lines of the file. The second has bytes that are not UTF-8 and must
        // survive the text form.
        QList<JournalEntry> written = {
            movedEntry("/b/Letters/a\"b,c\nd.doc"_ba, "/s/Letters/a\"b,c\nd.doc"_ba),
            movedEntry("/b/Images/\xE9\xFF.jpg"_ba, "/s/Images/\xE9\xFF.jpg"_ba),
        };
        // A kept file has no new place, so the destination field carries the reason instead. Size
        // and modification time keep their defaults, which must also come back unchanged.
        JournalEntry kept;
        kept.time = QDateTime::currentDateTime();
        kept.phase = u"images"_s;
        kept.action = JournalAction::Kept;
        kept.source = "/b/Images/x.jpg"_ba;
        kept.destination = "déplacement impossible"_ba;
        written.append(kept);
        {
            // The inner block ends the writer before the file is read. Constructing it creates
            // nothing; the file appears with the first write.
            JournalWriter writer({path});
            QVERIFY(!PathExists(path));
            for (const JournalEntry &entry : written)
                writer.write(entry);
            QCOMPARE(writer.writtenPaths(), QList<QByteArray>{path});
        }
        const QList<JournalEntry> read = ReadJournal(path);
        QCOMPARE(read.size(), written.size());
        for (qsizetype i = 0; i < read.size(); ++i) {
            QCOMPARE(read[i].source, written[i].source);
            QCOMPARE(read[i].destination, written[i].destination);
            QCOMPARE(read[i].action, written[i].action);
            QCOMPARE(read[i].size, written[i].size);
            QCOMPARE(read[i].modified, written[i].modified);
            // Compared as milliseconds since the epoch, so that the instant counts and not how the
            // time zone is held: local time when written, an offset once read.
            QCOMPARE(read[i].time.toMSecsSinceEpoch(), written[i].time.toMSecsSinceEpoch());
        }
    }

    // With the default mode an existing file is left alone and the writer moves on to a numbered
    // name, j-2.csv for j.csv. writtenPaths() gives the name really used, so callers should ask it
    // rather than reuse the path they passed. The two lines are the header and the entry.
    void writerNeverReplacesAJournal()
    {
        const QByteArray path = m_root + "/j.csv";
        QVERIFY(WriteTestFile(path, "earlier"));
        JournalWriter writer({path});
        writer.write(movedEntry("/b/x", "/s/x"));
        QCOMPARE(ReadTestFile(path), "earlier"_ba);
        QCOMPARE(writer.writtenPaths(), QList<QByteArray>{m_root + "/j-2.csv"});
        QCOMPARE(linesOf(m_root + "/j-2.csv").size(), 2);
    }

    // In Replace mode the given name is kept and the earlier content goes. open() writes the
    // header by itself, so a report without entries is still a readable journal.
    void reportReplacesItsFile()
    {
        const QByteArray path = m_root + "/report.csv";
        QVERIFY(WriteTestFile(path, "old content that is longer than the header line\n"));
        JournalWriter report({path}, JournalWriter::Existing::Replace);
        report.open();
        QCOMPARE(ReadTestFile(path), JournalHeader() + '\n');
    }

    void unwritableJournalIsAnError()
    {
        // A plain file stands where a folder is needed. Unlike a permission, this stops root too,
        // so the test holds whoever runs it.
        QVERIFY(WriteTestFile(m_root + "/file", "x"));
        JournalWriter writer({m_root + "/file/sub/j.csv"});
        QVERIFY_THROWS_EXCEPTION(Exception, writer.open());
    }

    void readRefusesBadJournals_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("where");
        QTest::newRow("no header") << "a,b\n"_ba << u"ligne 1"_s;
        QTest::newRow("short line") << JournalHeader() + "\nx,y\n" << u"ligne 2"_s;
        // The quote before /a is never closed and the field runs on to the end of the file; the
        // error must name the line where the entry starts.
        QTest::newRow("open quote")
            << JournalHeader() + "\n2026-01-01T00:00:00Z,p,déplacé,\"/a,/b,1,\n"
            << u"ligne 2"_s;
        // This line has its seven fields, the last one empty, so the size "x" is what gets it
        // refused.
        QTest::newRow("bad size") << JournalHeader() + "\n2026-01-01T00:00:00Z,p,déplacé,/a,/b,x,\n"
                                  << u"ligne 2"_s;
    }
    void readRefusesBadJournals()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, where);
        QVERIFY(WriteTestFile(m_root + "/j.csv", content));
        // A refusal is an exception, not an empty or partial list, and its message has to point to
        // the faulty line.
        try {
            ReadJournal(m_root + "/j.csv");
            QFAIL("a bad journal was read");
        } catch (const Exception &error) {
            QVERIFY2(error.message().contains(where), qPrintable(error.message()));
        }
    }

    void journalFolder()
    {
        const QByteArray savedState = qgetenv("XDG_STATE_HOME");
        const QByteArray savedHome = qgetenv("HOME");
        // An absolute XDG_STATE_HOME is used as it is. A relative one is ignored, as the XDG rules
        // ask, and the folder falls back to .local/state below HOME.
        qputenv("XDG_STATE_HOME", "/state");
        QCOMPARE(JournalFolder(), "/state/ostrivanel-purge/journal/"_ba);
        qputenv("XDG_STATE_HOME", "relative");
        qputenv("HOME", "/home/admin");
        QCOMPARE(JournalFolder(), "/home/admin/.local/state/ostrivanel-purge/journal/"_ba);
        qputenv("XDG_STATE_HOME", savedState);
        qputenv("HOME", savedHome);
        const QDateTime start(QDate(2026, 12, 15), QTime(9, 30, 5));
        // The name is made of the start time to the second, the given word and the last part of
        // the base folder, with its space turned into an underscore: "/bases/Cab 2/" gives Cab_2.
        QCOMPARE(JournalFileName(start, u"purge"_s, "/bases/Cab 2/"_ba),
                 "20261215-093005_purge_Cab_2.csv"_ba);
        // With a backup folder, the last of the journal's places is in that folder.
        QCOMPARE(PurgeJournalPaths(start, "/bases/Cab/"_ba, true, "/save"_ba).last(),
                 "/save/20261215-093005_purge_Cab.csv"_ba);
    }

    void restorePutsFilesBack()
    {
        const QByteArray base = m_root + "/Base";
        const QByteArray save = m_root + "/Save";
        // The four entries below take one case each: L9.doc returns to folders that must be made
        // again, \xE9.jpg to a folder that exists, taken.jpg finds its place occupied, and
        // gone.pdf is not in the backup. keep.txt is in no entry and must be left alone.
        QVERIFY(
            MakeTree(m_root, {"Base/VORTANIX.VER", "Base/Letters/", "Save/Letters/2005/03/L9.doc",
                              "Save/Images/\xE9.jpg", "Save/Images/taken.jpg", "Save/keep.txt",
                              "Base/Images/taken.jpg"}));
        // MakeTree fills a file with its own relative path; other content here tells the file in
        // the base from the one in the backup.
        QVERIFY(WriteTestFile(base + "/Images/taken.jpg", "newer"));
        const QList<JournalEntry> entries = {
            movedEntry(base + "/Letters/2005/03/L9.doc", save + "/Letters/2005/03/L9.doc"),
            movedEntry(base + "/Images/\xE9.jpg", save + "/Images/\xE9.jpg"),
            movedEntry(base + "/Images/taken.jpg", save + "/Images/taken.jpg"),
            movedEntry(base + "/Docs/gone.pdf", save + "/Docs/gone.pdf"),
        };
        const QByteArray journalPath = m_root + "/restore.csv";
        JournalContent content;
        content.entries = entries;
        content.lines = {2, 3, 4, 5};
        // The scope is worked out from the entries alone. Each source and destination here share
        // their tail, for example Letters/2005/03/L9.doc, and what comes before it is the base on
        // one side and the backup on the other, without a final slash.
        const RestoreScope scope = FindRestoreScope(entries);
        QCOMPARE(scope.baseFolder, base);
        QCOMPARE(scope.backupFolder, save);

        // A dry run tells the same and changes nothing.
        const QList<QByteArray> before = ListTree(m_root);
        // The dry run goes first, on the untouched tree, and without a journal. Its steps are kept
        // to be compared one by one with those of the real run.
        QList<RestoreStep> dry;
        const RestoreTotals dryTotals = RestoreFromJournal(
            content, scope, true, nullptr, [&](const RestoreStep &step) { dry.append(step); });
        QCOMPARE(ListTree(m_root), before);
        QCOMPARE(dryTotals.restored, 2);
        QCOMPARE(dryTotals.skipped, 2);

        JournalWriter journal({journalPath});
        QList<RestoreStep> steps;
        const RestoreTotals totals = RestoreFromJournal(
            content, scope, false, &journal, [&](const RestoreStep &step) { steps.append(step); });
        QCOMPARE(totals.restored, 2);
        QCOMPARE(totals.skipped, 2);
        QCOMPARE(steps.size(), 4);
        for (qsizetype i = 0; i < steps.size(); ++i) {
            QCOMPARE(steps[i].kind, dry[i].kind);
            QCOMPARE(steps[i].reason, dry[i].reason);
        }
        QCOMPARE(steps[2].reason, u"emplacement d'origine occupé"_s);
        QCOMPARE(steps[3].reason, u"absent de la sauvegarde"_s);

        QCOMPARE(ReadTestFile(base + "/Letters/2005/03/L9.doc"), "Save/Letters/2005/03/L9.doc"_ba);
        QCOMPARE(ReadTestFile(base + "/Images/\xE9.jpg"), "Save/Images/\xE9.jpg"_ba);
        // The file in the way and the one in the backup both stay as they were.
        QCOMPARE(ReadTestFile(base + "/Images/taken.jpg"), "newer"_ba);
        QCOMPARE(ReadTestFile(save + "/Images/taken.jpg"), "Save/Images/taken.jpg"_ba);
        // The emptied mirror folders go; the backup folder and what else it holds stay.
        QCOMPARE(ListTree(save), (QList<QByteArray>{"Images/", "Images/taken.jpg", "keep.txt"}));

        // The restore journals its moves in its own direction, so the source is now in the backup
        // and the destination in the base. It writes one line per entry, skipped ones included as
        // Kept with the reason as destination, and not the pair of lines that a purge writes.
        const QList<JournalEntry> recorded = ReadJournal(journalPath);
        QCOMPARE(recorded.size(), 4);
        QCOMPARE(recorded[0].action, JournalAction::Moved);
        QCOMPARE(recorded[0].source, save + "/Letters/2005/03/L9.doc");
        QCOMPARE(recorded[0].destination, base + "/Letters/2005/03/L9.doc");
        QCOMPARE(recorded[2].action, JournalAction::Kept);
        QCOMPARE(QString::fromUtf8(recorded[2].destination), u"emplacement d'origine occupé"_s);
    }

    // The restored and skipped counts are named even at zero, whereas files already in place and
    // unreadable lines are mentioned only when there are some. Zero, one and several each have
    // their own wording, and a dry run changes the tense and joins its parts with semicolons.
    void restoreTotalsText_data()
    {
        QTest::addColumn<int>("restored");
        QTest::addColumn<int>("inPlace");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<int>("unreadable");
        QTest::addColumn<bool>("dryRun");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << 0 << 0 << 0 << false
                              << u"Restauration terminée\u00A0: aucun fichier remis en place, "
                                 "aucun fichier ignoré."_s;
        QTest::newRow("one each") << 1 << 0 << 1 << 0 << false
                                  << u"Restauration terminée\u00A0: un fichier remis en place, un "
                                     "fichier ignoré."_s;
        QTest::newRow("many") << 12 << 0 << 3 << 0 << false
                              << u"Restauration terminée\u00A0: 12 fichiers remis en place, 3 "
                                 "fichiers ignorés."_s;
        QTest::newRow("in place, lines unreadable")
            << 0 << 9 << 0 << 2 << false
            << u"Restauration terminée\u00A0: aucun fichier remis en place, 9 fichiers déjà en "
               "place, aucun fichier ignoré, 2 lignes illisibles."_s;
        // The number is formatted by QLocale here as well, because the character that groups the
        // thousands depends on Qt's locale data.
        QTest::newRow("thousands")
            << 20000 << 1 << 0 << 1 << false
            << u"Restauration terminée\u00A0: "_s + QLocale(QLocale::French).toString(20000) +
                   u" fichiers remis en place, un fichier déjà en place, "
                   "aucun fichier ignoré, une ligne illisible."_s;
        QTest::newRow("dry") << 12 << 0 << 0 << 0 << true
                             << u"Le programme remettrait en place 12 fichiers\u00A0; aucun "
                                "fichier ne serait ignoré."_s;
        QTest::newRow("dry one") << 1 << 0 << 2 << 0 << true
                                 << u"Le programme remettrait en place un fichier\u00A0; 2 "
                                    "fichiers seraient ignorés."_s;
        QTest::newRow("dry, in place")
            << 0 << 3 << 1 << 1 << true
            << u"Le programme remettrait en place aucun fichier\u00A0; 3 fichiers déjà en "
               "place\u00A0; un fichier serait ignoré\u00A0; une ligne illisible."_s;
    }
    void restoreTotalsText()
    {
        QFETCH(int, restored);
        QFETCH(int, inPlace);
        QFETCH(int, skipped);
        QFETCH(int, unreadable);
        QFETCH(bool, dryRun);
        QFETCH(QString, text);
        RestoreTotals totals;
        totals.restored = restored;
        totals.alreadyInPlace = inPlace;
        totals.skipped = skipped;
        totals.unreadableLines = unreadable;
        QCOMPARE(RestoreTotalsText(totals, dryRun), text);
    }

    void disposalRecordsEachFile_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("dryRun");
        QTest::newRow("delete") << false << false;
        QTest::newRow("move") << true << false;
        QTest::newRow("dry delete") << false << true;
        QTest::newRow("dry move") << true << true;
    }
    void disposalRecordsEachFile()
    {
        QFETCH(bool, move);
        QFETCH(bool, dryRun);
        // Linux asks for rights on the folder, not on the file, to remove a name, so it would let
        // a 0444 file go: keeping ro.tif in the delete row is a rule of the disposal itself.
        QVERIFY(MakeTree(
            m_root, {"Base/Letters/2005/L1.doc", "Base/Images/\xE9.jpg", "Base/Imports/ro.tif"}));
        // A read-only file is not deleted; a file in the way of a move is not replaced.
        QVERIFY(::chmod((m_root + "/Base/Imports/ro.tif").constData(), 0444) == 0);
        QVERIFY(MakeTree(m_root, {"Save/Imports/ro.tif"}));
        // Taken once the whole setup is done, and before either writer has a file, so that a dry
        // run can be held to exactly this tree.
        const QList<QByteArray> before = ListTree(m_root);

        PurgeOptions options;
        // Only letters are chosen, yet the image and the document are disposed of too: the
        // disposal acts on the files it is handed and does not filter them by these choices.
        options.choices.letters = true;
        options.move = move;
        options.baseFolder = m_root + "/Base/";
        options.backupFolder = m_root + "/Save";
        JournalWriter journal({m_root + "/journal.csv"});
        JournalWriter report({m_root + "/report.csv"}, JournalWriter::Existing::Replace);
        DisposalSettings settings;
        settings.options = options;
        settings.dryRun = dryRun;
        PurgeDisposal disposal(settings, &journal, &report);
        int told = 0;
        disposal.onDisposed = [&] { ++told; };

        const QList<QByteArray> files = {m_root + "/Base/Letters/2005/L1.doc",
                                         m_root + "/Base/Images/\xE9.jpg",
                                         m_root + "/Base/Imports/ro.tif"};
        const QStringList phases = {u"courriers"_s, u"images"_s, u"documents"_s};
        QList<bool> results;
        for (qsizetype i = 0; i < files.size(); ++i)
            results.append(DisposeOne(disposal, files[i], phases[i]));
        // A file met again (a folder walked twice) is gone after a real run,
        // and counts once in a dry run too.
        QVERIFY(!DisposeOne(disposal, files[0], phases[0]));

        // The third file fails only when the run really acts. The dry run does not foresee it, and
        // so announces three files where the real run disposes of two and fails on one.
        const bool realFailure = !dryRun;
        QCOMPARE(results, (QList<bool>{true, true, !realFailure}));
        QCOMPARE(disposal.disposedCount(), realFailure ? 2 : 3);
        QCOMPARE(told, disposal.disposedCount());
        QCOMPARE(disposal.failedCount(), realFailure ? 1 : 0);

        if (dryRun) {
            // Nothing anywhere but the report.
            QList<QByteArray> after = ListTree(m_root);
            // The report is the one file a dry run writes, so it is taken out before the
            // comparison.
            after.removeAll("report.csv");
            QCOMPARE(after, before);
        } else {
            QVERIFY(!PathExists(files[0]));
            QVERIFY(!PathExists(files[1]));
            QVERIFY(PathExists(files[2]));
            if (move) {
                QCOMPARE(ReadTestFile(m_root + "/Save/Letters/2005/L1.doc"),
                         "Base/Letters/2005/L1.doc"_ba);
            }
        }

        const QList<JournalEntry> reported = ReadJournal(m_root + "/report.csv");
        // Four calls were made but there are three lines: the file met a second time adds none, in
        // a dry run as in a real one.
        QCOMPARE(reported.size(), realFailure ? 3 : 3);
        const QString action = dryRun
                                   ? (move ? JournalAction::WouldMove : JournalAction::WouldDelete)
                                   : (move ? JournalAction::Moved : JournalAction::Deleted);
        QCOMPARE(reported[0].action, action);
        QCOMPARE(reported[0].phase, u"courriers"_s);
        QCOMPARE(reported[1].phase, u"images"_s);
        QCOMPARE(reported[2].phase, u"documents"_s);
        QCOMPARE(reported[1].source, files[1]);
        // A deletion has no destination, so the field stays empty.
        QCOMPARE(reported[1].destination, move ? m_root + "/Save/Images/\xE9.jpg" : QByteArray());
        // The content is the path itself, 24 bytes for this file.
        QCOMPARE(reported[0].size, qint64(QByteArray("Base/Letters/2005/L1.doc").size()));
        QVERIFY(reported[0].modified.isValid());
        if (realFailure) {
            // For a file that stays, the destination field gives the reason and must not be empty.
            QCOMPARE(reported[2].action, JournalAction::Kept);
            QVERIFY(!reported[2].destination.isEmpty());
        }
        if (dryRun) {
            // The dry run was handed a journal as well, but leaves it without a file.
            QVERIFY(!PathExists(m_root + "/journal.csv"));
        } else {
            // Each file's intention comes before its outcome, which the report repeats.
            const QList<JournalEntry> journaled = ReadJournal(m_root + "/journal.csv");
            // Two lines per file, six in all: file i has its intention at 2 * i and its outcome at
            // 2 * i + 1, so the third file is at 4 and 5. This pairing holds because DisposeOne
            // hands over one file at a time.
            QCOMPARE(journaled.size(), 2 * reported.size());
            for (qsizetype i = 0; i < reported.size(); ++i) {
                const JournalEntry &intention = journaled[2 * i];
                const JournalEntry &outcome = journaled[2 * i + 1];
                // The intention uses the same action words as a dry run, which is what sets it
                // apart from the outcome.
                QCOMPARE(intention.action,
                         move ? JournalAction::WouldMove : JournalAction::WouldDelete);
                QCOMPARE(intention.source, reported[i].source);
                QCOMPARE(outcome.source, reported[i].source);
                QCOMPARE(outcome.action, reported[i].action);
                // A deletion looks at its file once, right before it goes:
                // its intention names the file, its outcome gives size and time.
                QCOMPARE(intention.size, move ? outcome.size : qint64(-1));
                QCOMPARE(intention.modified.isValid(), move);
                QVERIFY(outcome.size > 0 && outcome.modified.isValid());
            }
        }
        ::chmod((m_root + "/Base/Imports/ro.tif").constData(), 0644);
    }

    // A file that another program removes after the walk listed it, right
    // before the run would delete it: nothing failed, nothing stays, and its
    // intention is closed so that the next run has nothing to settle.
    void fileGoneBeforeItsDeletion()
    {
        QVERIFY(MakeTree(m_root, {"Base/Images/A.jpg", "Base/Images/B.jpg"}));
        PurgeOptions options;
        options.choices.images = true;
        options.baseFolder = m_root + "/Base/";
        JournalWriter journal({m_root + "/journal.csv"});
        DisposalSettings settings;
        settings.options = options;
        PurgeDisposal disposal(settings, &journal, nullptr);
        QList<JournalEntry> kept;
        disposal.onKept = [&](const JournalEntry &entry) { kept.append(entry); };

        const QByteArray folder = m_root + "/Base/Images/";
        const QList<Candidate> files = {{folder, "A.jpg", QString(), u"images"_s},
                                        {folder, "B.jpg", QString(), u"images"_s}};
        // The callback is asked about a file after the intentions are written and right before
        // that file is deleted, which makes it the place to play the other program. Answering
        // Unreferenced lets the deletion go ahead.
        const QList<bool> gone = disposal.disposeOf(files, [&](qsizetype index) {
            if (index == 0)
                QProcess::execute(u"rm"_s, {QFile::decodeName(folder + "A.jpg")});
            return Confirmation::Unreferenced;
        });
        // A.jpg gives false since this run did not delete it, though it counts neither as a
        // failure nor as a kept file.
        QCOMPARE(gone, (QList<bool>{false, true}));
        QCOMPARE(disposal.failedCount(), 0);
        QCOMPARE(disposal.figures().unsettled, 0);
        QCOMPARE(disposal.disposedCount(), 1);
        QVERIFY(kept.isEmpty());

        const QList<JournalEntry> journaled = ReadJournal(m_root + "/journal.csv");
        // Both files are in one batch, so the two intentions come first and the outcomes follow at
        // 2 and 3. A.jpg is closed with Noted, not with Deleted.
        QCOMPARE(journaled.size(), 4);
        QCOMPARE(journaled[2].source, folder + "A.jpg");
        QCOMPARE(journaled[2].action, JournalAction::Noted);
        QCOMPARE(journaled[3].source, folder + "B.jpg");
        QCOMPARE(journaled[3].action, JournalAction::Deleted);
    }

    // A move that fails says why in the journal, from the step that failed,
    // and tells it to the front end in the same words.
    void failedMoveSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("name taken in the backup")
            << "taken"_ba << u"un fichier du même nom existe déjà dans la sauvegarde"_s;
        QTest::newRow("backup full") << "full"_ba << u"disque plein"_s;
        QTest::newRow("backup read-only")
            << "read-only"_ba << u"système de fichiers en lecture seule"_s;
        QTest::newRow("no right in the backup") << "no right"_ba << u"accès refusé"_s;
    }
    void failedMoveSaysWhy()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, reason);
        const QByteArray base = m_root + "/Base/";
        const QByteArray save = m_root + "/Save";
        const QByteArray file = base + "Letters/L1.doc";
        // The journal has a folder of its own so that the "no right" row can give it to the other
        // user without opening up the backup.
        QVERIFY(MakeTree(m_root, {"Base/Letters/", "Save/", "j/"}));
        // Declared outside the branch so that the mount object lives until the test ends.
        std::unique_ptr<TmpfsMount> mount;
        if (fault == "full" || fault == "read-only") {
            mount = std::make_unique<TmpfsMount>(save, "1m");
            // Mounting may be refused on this machine, which says nothing about the purge, so the
            // row is skipped and not failed.
            if (!mount->isMounted())
                QSKIP(mount->error().constData());
            // Letters has to be made after the mount, which hides what the folder held before, and
            // ahead of the switch to read-only, after which nothing could be created.
            QVERIFY(MakeTree(save, {"Letters/"}));
            if (fault == "read-only" && !mount->makeReadOnly())
                QSKIP(mount->error().constData());
        }
        if (fault == "taken")
            QVERIFY(MakeTree(m_root, {"Save/Letters/L1.doc"}));
        // 3 MiB cannot fit in the 1 MiB mount, so the copy runs out of room; 100 bytes are enough
        // for the other faults. Random content makes the final comparison of the source
        // meaningful.
        const QByteArray content = RandomTestContent(fault == "full" ? 3 * 1024 * 1024 : 100);
        QVERIFY(WriteTestFile(file, content));
        const QByteArray journalPath = m_root + "/j/journal.csv";

        QList<QByteArray> told;
        if (fault == "no right") {
            // Root passes every permission: the run is a child that becomes
            // nobody, which owns the base but not the backup folder.
            if (::geteuid() != 0)
                QSKIP("acting as another user needs root");
            QVERIFY(MakeTree(save, {"Letters/"}));
            // The other user must be able to pass through the scratch folder to reach the base and
            // the journal.
            QVERIFY(::chmod(m_root.constData(), 0755) == 0);
            // A move also removes the name from its folder, so the folder of the letter changes
            // owner along with the file. That leaves the backup as the one place that refuses.
            for (const QByteArray &path : {base, base + "Letters", file, m_root + "/j"})
                QVERIFY(::chown(path.constData(), 65534, 65534) == 0);
            QProcess child;
            child.start(QStringLiteral(MOVE_CHILD_PATH),
                        {u"nobody-purge"_s, QFile::decodeName(base), QFile::decodeName(save),
                         QFile::decodeName(file), QFile::decodeName(journalPath)});
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitCode(), 0);
            // The callback runs in the child process, so nothing reaches "told" here; the printed
            // word stands in for it, and the comparison of "told" is left out for this row.
            QCOMPARE(child.readAllStandardOutput().trimmed(), "kept"_ba);
        } else {
            DisposalSettings settings;
            settings.options.choices.letters = true;
            settings.options.move = true;
            settings.options.baseFolder = base;
            settings.options.backupFolder = save;
            JournalWriter journal({journalPath});
            PurgeDisposal disposal(settings, &journal, nullptr);
            disposal.onKept = [&](const JournalEntry &entry) { told.append(entry.destination); };
            QVERIFY(!DisposeOne(disposal, file, u"courriers"_s));
            QCOMPARE(disposal.failedCount(), 1);
        }

        // The whole text is a common opening, a no-break space and a colon, then the reason, as in
        // "déplacement impossible : disque plein".
        const QByteArray line = (u"déplacement impossible\u00A0: "_s + reason).toUtf8();
        const QList<JournalEntry> journaled = ReadJournal(journalPath);
        // The intention and its outcome; the reason is in the second.
        QCOMPARE(journaled.size(), 2);
        QCOMPARE(journaled[1].action, JournalAction::Kept);
        QCOMPARE(journaled[1].source, file);
        QCOMPARE(journaled[1].destination, line);
        if (fault != "no right")
            QCOMPARE(told, QList<QByteArray>{line});
        // A failed move leaves the source whole, even when the copy stopped for lack of room.
        QCOMPARE(ReadTestFile(file), content);
    }

    // Building a disposal neither opens the journal nor creates its file, so a run that disposes
    // of nothing leaves no empty journal behind.
    void journalNotCreatedWithoutDisposal()
    {
        PurgeOptions options;
        options.baseFolder = m_root + "/";
        JournalWriter journal({m_root + "/journal.csv"});
        DisposalSettings settings;
        settings.options = options;
        PurgeDisposal disposal(settings, &journal, nullptr);
        QVERIFY(!journal.isOpen());
        QVERIFY(!PathExists(m_root + "/journal.csv"));
    }

    // "create" says whether the check may make the backup folder: with false it must reach the
    // same verdict without touching the disk. "existsAfter" is what is then found at that path.
    void checks_data()
    {
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<bool>("create");
        QTest::addColumn<int>("check");
        QTest::addColumn<bool>("existsAfter");
        const int passed = int(PurgeCheck::Passed);
        const int bad = int(PurgeCheck::BadBackupFolder);
        QTest::newRow("new folder, dry") << "Save/a/b"_ba << false << passed << false;
        QTest::newRow("new folder") << "Save/a/b"_ba << true << passed << true;
        // "file" is a plain file, so no folder can be made below it; the dry check has to see this
        // without trying.
        QTest::newRow("below a file, dry") << "file/a"_ba << false << bad << false;
        QTest::newRow("below a file") << "file/a"_ba << true << bad << false;
        // A backup inside a folder of the base is refused at any depth tested, even before it
        // exists, and even though only images are chosen below.
        QTest::newRow("in a missing folder of Letters, dry")
            << "Base/Letters/new/deeper"_ba << false << bad << false;
        // Save does not exist, so the system cannot resolve this path; the check has to work out
        // that it leads into Base/Images.
        QTest::newRow("climbing back into Images, dry")
            << "Save/../Base/Images/x"_ba << false << bad << false;
        // The folder is refused but exists afterwards, because the test made it.
        QTest::newRow("Docs itself") << "Base/Docs"_ba << true << bad << true;
        QTest::newRow("empty") << ""_ba << true << int(PurgeCheck::NoBackupFolder) << false;
    }
    void checks()
    {
        QFETCH(QByteArray, backup);
        QFETCH(bool, create);
        QFETCH(int, check);
        QFETCH(bool, existsAfter);
        QVERIFY(MakeTree(m_root, {"Base/Letters/", "Base/Images/", "Base/Docs/", "file"}));
        PurgeOptions options;
        options.choices.images = true;
        options.move = true;
        options.baseFolder = m_root + "/Base/";
        // An empty name stays empty; joined to m_root it would name the scratch folder and miss
        // the NoBackupFolder case.
        options.backupFolder = backup.isEmpty() ? QByteArray() : m_root + '/' + backup;
        QCOMPARE(int(CheckPurgeOptions(options, create)), check);
        if (!backup.isEmpty())
            QCOMPARE(PathExists(options.backupFolder), existsAfter);
        // With nothing chosen, that answer comes before any verdict on the folder, so it is the
        // same for the rows with a bad or an empty backup.
        options.choices = {};
        QCOMPARE(CheckPurgeOptions(options, create), PurgeCheck::NothingChosen);
    }

    // One file is written as a word and none turns the sentence negative; a move of nothing also
    // leaves out the destination folder. Unlike in the restore's totals, 1234 is written without a
    // grouping character.
    void dryRunOutcome_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("delete 12")
            << false << 12 << u"Le programme supprimerait 12 fichiers de votre base de données."_s;
        QTest::newRow("delete 1")
            << false << 1 << u"Le programme supprimerait un fichier de votre base de données."_s;
        QTest::newRow("delete 0")
            << false << 0
            << u"Le programme ne supprimerait aucun fichier de votre base de données."_s;
        QTest::newRow("move 1234") << true << 1234
                                   << u"Le programme déplacerait 1234 fichiers de votre base de "
                                      "données vers le dossier \"/save/\"."_s;
        QTest::newRow("move 1") << true << 1
                                << u"Le programme déplacerait un fichier de votre base de données "
                                   "vers le dossier \"/save/\"."_s;
        QTest::newRow("move 0")
            << true << 0
            << u"Le programme ne déplacerait aucun fichier de votre base de données."_s;
    }
    void dryRunOutcome()
    {
        QFETCH(bool, move);
        QFETCH(int, total);
        QFETCH(QString, text);
        QCOMPARE(PurgeOutcomeText(move, total, u"/save/"_s, true), text);
    }
};

// Supplies a main() with a QCoreApplication, so no display is needed. The .moc file is included
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
