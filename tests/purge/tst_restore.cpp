/*
 * Runs the restore on crafted journals and on real files below a temporary folder, then compares
 * what is left on disk, the reported steps and the totals with what each case expects. Most cases
 * share one path: init() lays out a base, a backup and an outside folder, a journal is written
 * beside them, and restore() reads it, finds the two folders and puts the files back, first as a
 * dry run in some cases. Other cases call the journal reader, the trust check, the scope search or
 * the file moves directly. Cases that need a second file system mount a tmpfs over the base or the
 * backup and are skipped where that fails. cleanup() has to unmount before it removes the tree.
 */
#include "common/Exception.h"
#include "common/FileDescriptor.h"
#include "fixtures/FileTree.h"
#include "fixtures/TestFolders.h"
#include "fixtures/TmpfsMount.h"
#include "purge/disposal/MoveFile.h"
#include "purge/disposal/MoveSourceRemoval.h"
#include "purge/journal/JournalCsv.h"
#include "purge/journal/JournalReader.h"
#include "purge/journal/JournalTrust.h"
#include "purge/restore/IntentState.h"
#include "purge/restore/JournalRestore.h"
#include "purge/restore/RestoreReason.h"
#include "purge/restore/RestoreScope.h"

#include <QCryptographicHash>
#include <QMap>
#include <QTest>
#include <algorithm>
#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Kind = RestoreStep::Kind;

namespace {

// The file as the purge found it, and other files met in its places later.
const QByteArray Document = "Lettre au docteur Martin, 12 mars 2005.\n"_ba;
// Differs from Document in one digit (14 for 12) and has the same length, so a size check cannot
// tell the two apart and a comparison has to read the bytes.
const QByteArray SameSizeOther = "Lettre au docteur Martin, 14 mars 2005.\n"_ba;
const QByteArray Newer = "Une autre lettre, posée là plus tard, plus longue que la première.\n"_ba;
// Null, not merely empty: the tables use it for a file that does not exist, and the tests ask
// isNull() before they write or expect a file. Comparing with == does not see the difference, as a
// null QByteArray equals an empty one.
const QByteArray Absent;

// The time is fixed, and one row of readsWhatItCan_data() replaces its written form,
// 2026-03-04T05:06:07.000Z, with a word. Another time here would leave that row with nothing to
// replace and its line readable. The default size of -1 is one no file can have; cases where the
// length matters pass the real one.
JournalEntry entryOf(const QString &action, const QByteArray &source, const QByteArray &destination,
                     qint64 size = -1)
{
    JournalEntry entry;
    entry.time = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    entry.phase = u"courriers"_s;
    entry.action = action;
    entry.source = source;
    entry.destination = destination;
    entry.size = size;
    return entry;
}

QByteArray journalText(const QList<JournalEntry> &entries)
{
    QByteArray text = JournalHeader() + '\n';
    for (const JournalEntry &entry : entries)
        text += JournalLine(entry);
    return text;
}

// Kinds become plain ints so that one list type serves both as a data column and in QCOMPARE. The
// order is that of the reports, so a comparison also checks which step came first.
QList<int> kindsOf(const QList<RestoreStep> &steps)
{
    QList<int> kinds;
    for (const RestoreStep &step : steps)
        kinds.append(int(step.kind));
    return kinds;
}

QList<int> kinds(std::initializer_list<Kind> list)
{
    QList<int> result;
    for (const Kind kind : list)
        result.append(int(kind));
    return result;
}

// Every entry below root with its content: equal snapshots, no byte changed.
QMap<QByteArray, QByteArray> snapshotOf(const QByteArray &root)
{
    QMap<QByteArray, QByteArray> snapshot;
    for (const QByteArray &entry : ListTree(root)) {
        // ListTree() marks a folder with a final slash and a link with an arrow and its target.
        // Neither is read as a file: the name alone stands for it, and since a link's target is
        // part of its name, a link that changes target changes the snapshot. Modes, times and
        // inode numbers are not compared.
        const bool plain = !entry.endsWith('/') && !entry.contains(" -> ");
        snapshot.insert(entry, plain ? QCryptographicHash::hash(ReadTestFile(root + '/' + entry),
                                                                QCryptographicHash::Sha256)
                                     : QByteArray());
    }
    return snapshot;
}

// Creates each parent in turn by cutting the path at every slash after the first character:
// /r/Save/Letters/L1.doc makes /r, /r/Save and /r/Save/Letters, then writes the file. A folder
// that exists already counts as made; another error ends the work with false, leaving the folders
// made so far.
bool writeFileMakingFolders(const QByteArray &path, const QByteArray &content)
{
    qsizetype slash = 0;
    while ((slash = path.indexOf('/', slash + 1)) > 0) {
        if (::mkdir(path.left(slash).constData(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return WriteTestFile(path, content);
}

struct Outcome {
    RestoreTotals totals;
    QList<RestoreStep> steps;
};

} // namespace

// Restore against crafted journals and hand-made states of stopped moves, on
// real files, with a second file system where the kernel lets the test mount one.
class TestRestore : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;
    QByteArray m_root;
    QByteArray m_base;
    QByteArray m_save;
    // Held by pointer so that cleanup() can unmount at a chosen moment, before the tree is
    // removed, and so that a test can still ask a failed mount for its error.
    std::unique_ptr<TmpfsMount> m_mount;

    // Sets mode 0600 explicitly because a journal that the group or others may write is refused,
    // and the mode of a new file would otherwise depend on the umask. Returns an empty path when
    // the file could not be written or its mode not set.
    QByteArray writeJournal(const QByteArray &text)
    {
        const QByteArray path = m_root + "/journal.csv";
        if (!WriteTestFile(path, text) || ::chmod(path.constData(), 0600) != 0)
            return {};
        return path;
    }

    // The whole restore as the command runs it: journal read and judged,
    // folders found, files put back.
    Outcome restore(const QByteArray &journal, bool dryRun, JournalWriter *record = nullptr)
    {
        // An untrusted journal or one without a recognisable base ends in an Exception before
        // RestoreFromJournal() is reached, which is why the tests of refusals can expect an
        // unchanged tree. The steps are collected through the callback in the order they are
        // reported, the totals come back as the result.
        const JournalContent content = ReadJournalToRestore(journal);
        const RestoreScope scope = FindRestoreScope(content.entries);
        Outcome outcome;
        outcome.totals =
            RestoreFromJournal(content, scope, dryRun, record,
                               [&](const RestoreStep &step) { outcome.steps.append(step); });
        return outcome;
    }

    // Mounts a small tmpfs on folder (which must be empty); false when not permitted.
    bool mountOn(const QByteArray &folder, const QByteArray &size)
    {
        // The object is kept even when the mount failed, since the callers read error() from it
        // for their skip message. There is one slot: a second call in the same test would replace
        // the first mount.
        m_mount = std::make_unique<TmpfsMount>(folder, size);
        return m_mount->isMounted();
    }

private Q_SLOTS:
    void init()
    {
        // The paths have to be set after renew(), as they are built on the new folder's name. Qt
        // Test calls this before each data row, so no row sees files of another.
        m_temp.renew();
        m_root = m_temp.nativePath();
        m_base = m_root + "/Base";
        m_save = m_root + "/Save";
        // A name with a final slash is a folder; another becomes a file whose content is its own
        // path as given here, so Outside/passwd holds the text "Outside/passwd". Later checks of
        // content and size rely on this. VORTANIX.VER is the marker that lets the scope search
        // recognise Base, and Outside holds what a restore must leave alone.
        QVERIFY(MakeTree(m_root, {"Base/VORTANIX.VER", "Base/Letters/", "Save/", "Outside/passwd",
                                  "Outside/cron.d/"}));
    }
    void cleanup()
    {
        // A folder with a file system mounted on it cannot be removed, so the mount goes before
        // the walk.
        m_mount.reset();
        // Names that are not UTF-8 escape Qt: the tree goes by its bytes.
        ::nftw(
            m_root.constData(),
            [](const char *path, const struct stat *, int type, struct FTW *) {
                // FTW_DEPTH gives the entries of a folder before the folder itself, which is then
                // empty and arrives as FTW_DP. FTW_PHYS reports links without following them, so a
                // link is unlinked and its target is left to its own turn. A call that fails
                // returns non-zero and ends the walk there.
                return type == FTW_DP ? ::rmdir(path) : ::unlink(path);
            },
            16, FTW_DEPTH | FTW_PHYS);
        m_temp.drop();
    }

    void readsWhatItCan_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<QList<int>>("unreadable");
        QTest::addColumn<QList<QByteArray>>("sources");
        // Builds a sound moved line for a given name. The name goes into both source and
        // destination, so a comma or a line break in it has to be quoted twice in the same line.
        const auto good = [](const QByteArray &name) {
            return JournalLine(
                entryOf(JournalAction::Moved, "/b/Letters/" + name, "/s/Letters/" + name, 3));
        };
        const QByteArray header = JournalHeader() + '\n';
        const auto crlf = [](QByteArray line) { return line.replace("\n", "\r\n"); };
        QTest::newRow("plain") << header + good("a") + good("b") << QList<int>{2, 3} << QList<int>{}
                               << QList<QByteArray>{"/b/Letters/a", "/b/Letters/b"};
        QTest::newRow("byte-order mark and CRLF")
            << "\xEF\xBB\xBF"_ba + crlf(header) + crlf(good("a")) + crlf(good("b"))
            << QList<int>{2, 3} << QList<int>{}
            << QList<QByteArray>{"/b/Letters/a", "/b/Letters/b"};
        // Four fields only: the line is reported as unreadable and reading goes on, with the next
        // entry still numbered 4.
        QTest::newRow("a short line in the middle")
            << header + good("a") + "2026-01-01T00:00:00Z,p,déplacé,/b/x\n" + good("c")
            << QList<int>{2, 4} << QList<int>{3}
            << QList<QByteArray>{"/b/Letters/a", "/b/Letters/c"};
        QTest::newRow("a cut line leaving a quote open")
            << header + good("a") + "2026-01-01T00:00:00Z,courriers,déplacé,\"/b/Letters/x,y\n" +
                   good("c,d") + good("e")
            << QList<int>{2, 4, 5} << QList<int>{3}
            << QList<QByteArray>{"/b/Letters/a", "/b/Letters/c,d", "/b/Letters/e"};
        QTest::newRow("a name spanning lines, then a damaged line")
            << header + good("two\nlines") + "garbage\n" + good("c") << QList<int>{2, 6}
            << QList<int>{5} << QList<QByteArray>{"/b/Letters/two\nlines", "/b/Letters/c"};
        QTest::newRow("a cut last line") << header + good("a") + "2026-01-01T00:0" << QList<int>{2}
                                         << QList<int>{3} << QList<QByteArray>{"/b/Letters/a"};
        QTest::newRow("blank lines")
            << header + "\n" + good("a") + "\r\n" + good("b") << QList<int>{3, 5} << QList<int>{}
            << QList<QByteArray>{"/b/Letters/a", "/b/Letters/b"};
        // The number of fields is right here and the time alone is wrong, which is enough to make
        // the line unreadable.
        QTest::newRow("a time that is none")
            << header + good("a").replace("2026-03-04T05:06:07.000Z", "hier") + good("b")
            << QList<int>{3} << QList<int>{2} << QList<QByteArray>{"/b/Letters/b"};
    }
    void readsWhatItCan()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<int>, lines);
        QFETCH(QList<int>, unreadable);
        QFETCH(QList<QByteArray>, sources);
        // Parses the text in memory; "j.csv" is just the name given for messages. The lenient
        // reading collects damaged lines and carries on, unlike ReadJournal() further down.
        const JournalContent content = ParseJournal(text, "j.csv");
        QCOMPARE(content.lines, lines);
        QCOMPARE(content.unreadableLines, unreadable);
        QList<QByteArray> read;
        for (const JournalEntry &entry : content.entries)
            read.append(entry.source);
        QCOMPARE(read, sources);
        // Read whole, the same journal stops at its first damaged line.
        const QByteArray path = writeJournal(text);
        // Read a line at a time, twice, it gives the same.
        JournalStream stream(path);
        for (int pass = 0; pass < 2; ++pass) {
            stream.rewind();
            QList<QByteArray> streamed;
            QList<int> streamedLines;
            JournalEntry entry;
            int line = 0;
            while (stream.next(entry, line)) {
                streamed.append(entry.source);
                streamedLines.append(line);
            }
            QCOMPARE(streamed, sources);
            QCOMPARE(streamedLines, lines);
            QCOMPARE(stream.unreadableLines(), unreadable);
        }
        if (unreadable.isEmpty()) {
            QCOMPARE(ReadJournal(path).size(), sources.size());
        } else {
            try {
                ReadJournal(path);
                QFAIL("a damaged journal was read whole");
            } catch (const Exception &error) {
                QVERIFY2(error.message().contains(u"ligne %1."_s.arg(unreadable.first())),
                         qPrintable(error.message()));
            }
        }
    }

    // A journal longer than the blocks it is read in, with lines cut by the
    // blocks' ends (a quoted field spanning lines among them) and damaged
    // lines: read a line at a time, it reads as read whole, and a restore
    // from it puts back what one from the whole journal does.
    void longJournalReadALineAtATime()
    {
        // The header ends in CRLF and the entries in a bare LF, so the reader meets both line ends
        // in one file.
        QByteArray text = JournalHeader() + "\r\n";
        QList<QByteArray> files;
        for (int i = 0; i < 20000; ++i) {
            // Files spread over seven folders, Letters/0 to Letters/6. Every thousandth name holds
            // a line break, which gives twenty quoted fields that span lines, spread along the
            // whole text.
            const QByteArray file = "Letters/" + QByteArray::number(i % 7) + "/L" +
                                    QByteArray::number(i) + (i % 1000 == 0 ? "\nb.doc" : ".doc");
            // One entry in three is a move and the rest are kept lines, which ask for no restore
            // but still have to be read and counted.
            JournalEntry entry = entryOf(i % 3 == 0 ? JournalAction::Moved : JournalAction::Kept,
                                         m_base + '/' + file, m_save + '/' + file);
            text += JournalLine(entry);
            // Eight damaged lines, after entries 0, 2500 and so on up to 17500, each leaving a
            // quote open just before a sound entry.
            if (i % 2500 == 0)
                text += "2026-03-04T05:06:07.000Z,courriers,d\xC3\xA9plac\xC3\xA9,\"open\n";
            // Files exist for entries 0, 30, 60 and so on up to 19980, 667 in all. As 30 is a
            // multiple of 3, each of them belongs to a moved line and can be restored; the other
            // moved lines name files that are in neither place.
            if (i % 30 == 0)
                files.append("Save/" + file);
        }
        // Guards the premise of the test: should the lines get shorter, the text might no longer
        // span several blocks and the comparison would prove little.
        QVERIFY(text.size() > 2 * 1024 * 1024);
        QVERIFY(MakeTree(m_root, files));
        const QByteArray path = writeJournal(text);
        // The text parsed in one piece is the reference for what the stream must give, entry by
        // entry, with the same line numbers and the same damaged lines.
        const JournalContent whole = ParseJournal(text, path);
        QVERIFY(!whole.unreadableLines.isEmpty());

        JournalStream stream(path);
        QList<JournalEntry> streamed;
        QList<int> lines;
        JournalEntry entry;
        int line = 0;
        while (stream.next(entry, line)) {
            streamed.append(entry);
            lines.append(line);
        }
        QCOMPARE(streamed.size(), whole.entries.size());
        for (qsizetype i = 0; i < streamed.size(); ++i) {
            QCOMPARE(streamed[i].source, whole.entries[i].source);
            QCOMPARE(streamed[i].action, whole.entries[i].action);
        }
        QCOMPARE(lines, whole.lines);
        QCOMPARE(stream.unreadableLines(), whole.unreadableLines);

        // The stream has just been read to its end, and the same object is used for the scope and
        // then for the restore. Both give the expected result only if they go back to the start of
        // the journal themselves.
        const RestoreScope scope = FindRestoreScope(stream);
        QCOMPARE(scope.baseFolder, FindRestoreScope(whole.entries).baseFolder);
        QCOMPARE(scope.backupFolder, m_save);
        // The dry run has to come first, while the files are still in the backup. After the real
        // run the same entries would be found in place and the counts would differ.
        const RestoreTotals dry = RestoreFromJournal(whole, scope, true, nullptr, {});
        const RestoreTotals totals = RestoreFromJournal(stream, scope, false, nullptr, {});
        QCOMPARE(totals.restored, int(files.size()));
        QCOMPARE(totals.restored, dry.restored);
        QCOMPARE(totals.skipped, dry.skipped);
        QCOMPARE(totals.unreadableLines, int(whole.unreadableLines.size()));
        // An empty list means that the emptied folders below the backup are gone as well, not just
        // the files.
        QCOMPARE(ListTree(m_save), QList<QByteArray>());
    }

    void headerMustBeRecognised_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("no header") << "a,b\n"_ba;
        QTest::newRow("a cut header") << "time,phase,act"_ba;
        // Blank lines are passed over between entries, but not in front of the header.
        QTest::newRow("blank line first") << "\n" + JournalHeader() + '\n';
        // One byte-order mark is accepted, as another test shows; the second one becomes part of
        // the first field and spoils the header.
        QTest::newRow("two byte-order marks") << "\xEF\xBB\xBF\xEF\xBB\xBF" + JournalHeader();
    }
    void headerMustBeRecognised()
    {
        QFETCH(QByteArray, text);
        try {
            ParseJournal(text, "j.csv");
            QFAIL("a text without header was read");
        } catch (const Exception &error) {
            QVERIFY2(error.message().contains(u"ligne 1."_s), qPrintable(error.message()));
        }
    }

    void emptyJournalIsNothingToDo_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << ""_ba;
        QTest::newRow("byte-order mark only") << "\xEF\xBB\xBF"_ba;
        QTest::newRow("header only") << JournalHeader() + "\r\n";
    }
    void emptyJournalIsNothingToDo()
    {
        // A run stopped before its first line leaves such a file.
        QFETCH(QByteArray, text);
        // The journal is written before the snapshot is taken, so it appears in both snapshots and
        // does not count as a change.
        const QByteArray journal = writeJournal(text);
        const auto before = snapshotOf(m_root);
        const Outcome outcome = restore(journal, false);
        QVERIFY(outcome.steps.isEmpty());
        QVERIFY(outcome.totals.complete());
        QCOMPARE(snapshotOf(m_root), before);
    }

    void trustRefusal_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<uint>("owner");
        QTest::addColumn<uint>("user");
        QTest::addColumn<QByteArray>("path");
        // Parts of the message; none when the journal is trusted.
        QTest::addColumn<QStringList>("said");
        const int file = S_IFREG;
        QTest::newRow("own, private") << (file | 0600) << 0u << 0u << "/j.csv"_ba << QStringList{};
        QTest::newRow("own, readable by all")
            << (file | 0644) << 1000u << 1000u << "/j.csv"_ba << QStringList{};
        // A journal owned by root is accepted whoever runs the restore, provided that neither
        // group nor others may write to it.
        QTest::newRow("root's, restored by another")
            << (file | 0644) << 0u << 1000u << "/j.csv"_ba << QStringList{};
        QTest::newRow("group may write")
            << (file | 0664) << 0u << 0u << "/j.csv"_ba
            << QStringList{u"Journal «\u00A0/j.csv\u00A0» refusé\u00A0: "_s, u"(droits 0664)"_s,
                           u"«\u00A0chmod go-w /j.csv\u00A0»"_s};
        // The suggested command has to work when pasted into a shell: a path with a space is put
        // in quotes, while the plain path of the row before stays as it is.
        QTest::newRow("others may write")
            << (file | 0602) << 0u << 0u << "/sauvegarde/mon journal.csv"_ba
            << QStringList{u"(droits 0602)"_s,
                           u"«\u00A0chmod go-w '/sauvegarde/mon journal.csv'\u00A0»"_s};
        // The message names accounts, not numbers, so this row needs user 65534 to be called
        // nobody on the machine that runs the test.
        QTest::newRow("another user's, restored by root")
            << (file | 0600) << 65534u << 0u << "/j.csv"_ba
            << QStringList{u"il appartient à «\u00A0nobody\u00A0», et non à «\u00A0root\u00A0» "
                           "qui lance la restauration."_s,
                           u"«\u00A0chown root /j.csv\u00A0»"_s,
                           u"en tant que «\u00A0nobody\u00A0»"_s};
        QTest::newRow("another user's, restored by a third")
            << (file | 0600) << 65534u << 1000u << "/j.csv"_ba << QStringList{u" ni à root."_s};
        // Both faults are told in one message, so that a user who follows the first advice is not
        // refused a second time for the other.
        QTest::newRow("another user's, and others may write")
            << (file | 0666) << 65534u << 0u << "/j.csv"_ba
            << QStringList{u"chown root"_s, u"De plus, d'autres utilisateurs"_s, u"chmod go-w"_s};
        QTest::newRow("a fifo") << (S_IFIFO | 0600) << 0u << 0u << "/j.csv"_ba
                                << QStringList{u"ce n'est pas un fichier ordinaire"_s};
    }
    void trustRefusal()
    {
        QFETCH(int, mode);
        QFETCH(uint, owner);
        QFETCH(uint, user);
        QFETCH(QByteArray, path);
        QFETCH(QStringList, said);
        // The status is made by hand with just the mode and the owner filled in. That way
        // ownership by root or by another user can be tested without privileges and without a file
        // at that path.
        struct stat info {};
        info.st_mode = mode_t(mode);
        info.st_uid = owner;
        const QString refusal = JournalTrustRefusal(path, info, user);
        QCOMPARE(refusal.isEmpty(), said.isEmpty());
        for (const QString &part : said)
            QVERIFY2(refusal.contains(part), qPrintable(refusal));
    }

    void untrustedJournalMovesNothing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<uint>("owner");
        QTest::addColumn<bool>("refused");
        QTest::newRow("writable by others") << 0646 << 0u << true;
        QTest::newRow("writable by the group") << 0660 << 0u << true;
        QTest::newRow("owned by nobody") << 0600 << 65534u << true;
        QTest::newRow("private and ours") << 0600 << uint(::geteuid()) << false;
    }
    void untrustedJournalMovesNothing()
    {
        QFETCH(int, mode);
        QFETCH(uint, owner);
        QFETCH(bool, refused);
        // Three rows ask for a fixed owner and run only as root or as that very user. The last row
        // takes the current user as owner and therefore runs for anyone.
        if (owner != ::geteuid() && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        QVERIFY(writeFileMakingFolders(m_save + "/Letters/L1.doc", Document));
        const QByteArray journal = writeJournal(journalText({entryOf(
            JournalAction::Moved, m_base + "/Letters/L1.doc", m_save + "/Letters/L1.doc")}));
        // Replaces the 0600 that writeJournal() has set. This comes after the writing, so the
        // journal is sound in all but its mode and owner, and a refusal can have no other cause.
        QCOMPARE(::chmod(journal.constData(), mode_t(mode)), 0);
        QCOMPARE(::chown(journal.constData(), owner, owner), 0);
        const auto before = snapshotOf(m_root);
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(Exception, restore(journal, false));
            QCOMPARE(snapshotOf(m_root), before);
        } else {
            QCOMPARE(restore(journal, false).totals.restored, 1);
            QCOMPARE(ReadTestFile(m_base + "/Letters/L1.doc"), Document);
        }
    }

    void scope_data()
    {
        QTest::addColumn<QList<QByteArray>>("tree");
        // Moved files: source and destination below the temporary folder.
        QTest::addColumn<QList<QByteArray>>("moves");
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("backup");
        // Base has its marker too, but no move comes from it: the folder is looked for above the
        // moved files, not among the folders present.
        QTest::newRow("marker in another letter case")
            << QList<QByteArray>{"Cab/vortanix.ver"}
            << QList<QByteArray>{"Cab/Letters/L1.doc", "Sv/Letters/L1.doc"} << "Cab"_ba
            << "Sv"_ba;
        // The backup folder is what remains of the destination once the path below the base is
        // taken off its end: Save/x/Letters/2005/03/L1.doc without Letters/2005/03/L1.doc gives
        // Save/x.
        QTest::newRow("a deep file")
            << QList<QByteArray>{}
            << QList<QByteArray>{"Base/Letters/2005/03/L1.doc", "Save/x/Letters/2005/03/L1.doc"}
            << "Base"_ba
            << "Save/x"_ba;
        // Both Other and Base carry a marker. Other has the first line, Base the two that follow,
        // and Base is expected: the first line does not decide.
        QTest::newRow("one line from another base")
            << QList<QByteArray>{"Other/VORTANIX.VER"}
            << QList<QByteArray>{"Other/Letters/a", "Save/Letters/a", "Base/Letters/b",
                                 "Save/Letters/b",  "Base/Images/c",  "Save/Images/c"}
            << "Base"_ba
            << "Save"_ba;
        // Outside/passwd does not end in Letters/a, so this line says nothing about where the
        // backup is. The second line alone gives Save.
        QTest::newRow("one destination that mirrors nothing")
            << QList<QByteArray>{}
            << QList<QByteArray>{"Base/Letters/a", "Outside/passwd", "Base/Letters/b",
                                 "Save/Letters/b"}
            << "Base"_ba
            << "Save"_ba;
        // The file in Base/Docs/old has a marker right beside it and another one further up. The
        // outer folder is the base; taking the nearest one would confine the restore to a part of
        // it.
        QTest::newRow("a marker deeper down")
            << QList<QByteArray>{"Base/Docs/old/VORTANIX.VER"}
            << QList<QByteArray>{"Base/Docs/old/a", "Save/Docs/old/a", "Base/Letters/b",
                                 "Save/Letters/b"}
            << "Base"_ba
            << "Save"_ba;
        // Paths are compared in their reduced form, so single dots and doubled slashes hide
        // neither the base nor the backup, and the folders come back without them.
        QTest::newRow("dots and doubled separators")
            << QList<QByteArray>{} << QList<QByteArray>{".//Base/./Letters/a", "Save//Letters/a"}
            << "Base"_ba
            << "Save"_ba;
        QTest::newRow("no base") << QList<QByteArray>{}
                                 << QList<QByteArray>{"Outside/cron.d/x", "Save/cron.d/x"} << ""_ba
                                 << ""_ba;
    }
    void scope()
    {
        QFETCH(QList<QByteArray>, tree);
        QFETCH(QList<QByteArray>, moves);
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, backup);
        QVERIFY(MakeTree(m_root, tree));
        // Begins with a deletion, which has no destination, to show that such a line does not
        // disturb the search. The same entry is used alone at the end, where a journal without
        // moves must give an empty scope and not an Exception.
        QList<JournalEntry> entries = {
            entryOf(JournalAction::Deleted, "/elsewhere/x", {}),
        };
        // The list holds pairs, source then destination. The first pair is written as an intent,
        // so the rows with a single pair also show that an intent alone is enough to find the
        // folders.
        for (qsizetype i = 0; i + 1 < moves.size(); i += 2)
            entries.append(entryOf(i == 0 ? JournalAction::WouldMove : JournalAction::Moved,
                                   m_root + '/' + moves[i], m_root + '/' + moves[i + 1]));
        if (base.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(Exception, FindRestoreScope(entries));
            return;
        }
        const RestoreScope scope = FindRestoreScope(entries);
        QCOMPARE(scope.baseFolder, m_root + '/' + base);
        QCOMPARE(scope.backupFolder, m_root + '/' + backup);
        // A journal that moved nothing needs neither.
        QCOMPARE(FindRestoreScope({entries.first()}).baseFolder, QByteArray());
    }

    void confinement_data()
    {
        QTest::addColumn<QList<QByteArray>>("tree");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("destination");
        // Empty when the crafted line is a plain one after all.
        QTest::addColumn<QString>("reason");
        const QString outsideBase = RestoreReason::OutsideBase;
        const QString outsideBackup = RestoreReason::OutsideBackup;
        // "@" stands for the temporary folder.
        QTest::newRow("destination outside the backup")
            << QList<QByteArray>{} << "Base/Letters/x.doc"_ba
            << "Outside/passwd"_ba << outsideBackup;
        QTest::newRow("source outside the base")
            << QList<QByteArray>{"Save/Letters/x.doc"} << "Outside/cron.d/x"_ba
            << "Save/Letters/x.doc"_ba << outsideBase;
        // By its text the path begins with the base, but the two steps up lead out again, to
        // Outside/cron.d/x. Comparing the beginning of the strings would let it pass.
        QTest::newRow("dot-dot out of the base")
            << QList<QByteArray>{"Save/Letters/x.doc"} << "Base/Letters/../../Outside/cron.d/x"_ba
            << "Save/Letters/x.doc"_ba << outsideBase;
        QTest::newRow("dot-dot out of the backup")
            << QList<QByteArray>{} << "Base/Letters/p.doc"_ba
            << "Save/Letters/../../Outside/passwd"_ba << outsideBackup;
        // No dots here: Save/Images is a link to Outside, so Save/Images/passwd is really
        // Outside/passwd. The folders on the way have to be looked at on disk, not just in the
        // text.
        QTest::newRow("absolute link in the backup pointing out")
            << QList<QByteArray>{"Save/Images -> @/Outside"} << "Base/Images/passwd"_ba
            << "Save/Images/passwd"_ba << outsideBackup;
        QTest::newRow("relative link in the backup pointing out")
            << QList<QByteArray>{"Save/Images -> ../Outside"} << "Base/Images/passwd"_ba
            << "Save/Images/passwd"_ba << outsideBackup;
        // The same trap on the writing side: putting the file back would create new.jpg in
        // Outside/cron.d.
        QTest::newRow("absolute link in the base pointing out")
            << QList<QByteArray>{"Base/Images -> @/Outside/cron.d", "Save/Images/new.jpg"}
            << "Base/Images/new.jpg"_ba
            << "Save/Images/new.jpg"_ba << outsideBase;
        QTest::newRow("relative link in the base pointing out")
            << QList<QByteArray>{"Base/Images -> ../Outside/cron.d", "Save/Images/new.jpg"}
            << "Base/Images/new.jpg"_ba
            << "Save/Images/new.jpg"_ba << outsideBase;
        // The folder 2005 does not exist below the link. Making missing folders before checking
        // the way would leave a new folder in Outside/cron.d even if the file itself were then
        // refused.
        QTest::newRow("link in the base, missing folders below it")
            << QList<QByteArray>{"Base/Images -> @/Outside/cron.d", "Save/Images/2005/new.jpg"}
            << "Base/Images/2005/new.jpg"_ba
            << "Save/Images/2005/new.jpg"_ba << outsideBase;
        // Here the link is the moved file itself, not a folder on the way. It is moved as a link
        // and not followed, so a target outside is no reason to refuse it.
        QTest::newRow("a link as the moved file comes back as a link")
            << QList<QByteArray>{"Save/Letters/link.doc -> @/Outside/passwd"}
            << "Base/Letters/link.doc"_ba
            << "Save/Letters/link.doc"_ba << QString();
    }
    void confinement()
    {
        QFETCH(QList<QByteArray>, tree);
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, destination);
        QFETCH(QString, reason);
        // The rows are built before init() has run for them, when the temporary folder is not yet
        // known, so the root is filled in here.
        for (QByteArray &entry : tree)
            entry.replace('@', m_root);
        QVERIFY(MakeTree(m_root, tree));
        QVERIFY(MakeTree(m_root, {"Save/Letters/good1.doc", "Save/Letters/good2.doc"}));
        const auto line = [&](const QByteArray &file) {
            return entryOf(JournalAction::Moved, m_base + "/Letters/" + file,
                           m_save + "/Letters/" + file);
        };
        const QByteArray journal = writeJournal(journalText({
            line("good1.doc"),
            entryOf(JournalAction::Moved, m_root + '/' + source, m_root + '/' + destination),
            line("good2.doc"),
        }));
        const auto outside = snapshotOf(m_root + "/Outside");
        const auto savedBefore = snapshotOf(m_save);

        const Outcome dry = restore(journal, true);
        const Outcome real = restore(journal, false);

        // Nothing outside moved, changed or appeared.
        QCOMPARE(snapshotOf(m_root + "/Outside"), outside);
        QCOMPARE(kindsOf(real.steps), kindsOf(dry.steps));
        QCOMPARE(real.steps.size(), 3);
        // The rest is restored.
        QCOMPARE(ReadTestFile(m_base + "/Letters/good1.doc"), "Save/Letters/good1.doc"_ba);
        QCOMPARE(ReadTestFile(m_base + "/Letters/good2.doc"), "Save/Letters/good2.doc"_ba);
        const RestoreStep &crafted = real.steps[1];
        QCOMPARE(crafted.line, 3);
        if (reason.isEmpty()) {
            QCOMPARE(crafted.kind, Kind::Restored);
            QCOMPARE(ListTree(m_base + "/Letters"),
                     (QList<QByteArray>{"good1.doc", "good2.doc",
                                        "link.doc -> " + m_root + "/Outside/passwd"}));
            QVERIFY(real.totals.complete());
            return;
        }
        QCOMPARE(crafted.kind, Kind::Refused);
        QCOMPARE(crafted.reason, reason);
        QCOMPARE(real.totals.restored, 2);
        QCOMPARE(real.totals.skipped, 1);
        QVERIFY(!real.totals.complete());
        // What the refused line names stays where it is, and nothing came to its place.
        auto savedAfter = savedBefore;
        // Works out what the backup should hold from what it held before: everything except the
        // two files that were restored.
        savedAfter.remove("Letters/good1.doc");
        savedAfter.remove("Letters/good2.doc");
        // A mirror folder that the restore empties is removed. Where x.doc is refused it still
        // lies in Save/Letters and the folder stays; where nothing but the two good files was
        // there, the folder is expected to be gone.
        if (std::none_of(savedAfter.keyBegin(), savedAfter.keyEnd(), [](const QByteArray &entry) {
                return entry.startsWith("Letters/") && entry != "Letters/";
            }))
            savedAfter.remove("Letters/");
        QCOMPARE(snapshotOf(m_save), savedAfter);
        // Lists what the base may hold after a refusal, which catches a file that came back under
        // another name or a folder made on the way to the refused place.
        for (const QByteArray &entry : ListTree(m_base))
            QVERIFY2(entry.startsWith("Letters/good") || entry == "Letters/" ||
                         entry == "VORTANIX.VER" || entry.startsWith("Images -> "),
                     entry.constData());
    }

    void secondRestoreFindsFilesInPlace()
    {
        // The last name is Latin-1 and not valid UTF-8. It has to go through the journal and back
        // as bytes; a conversion to QString on the way would lose it.
        QVERIFY(MakeTree(m_root, {"Save/Letters/L1.doc", "Save/Letters/2005/L2.doc",
                                  "Save/Images/\xE9t\xE9.jpg"}));
        QList<JournalEntry> entries;
        // Each file holds its own path as content, so the size to record is the length of that
        // path: "Save/Letters/L1.doc" is 19 bytes.
        for (const QByteArray &file :
             {"Letters/L1.doc"_ba, "Letters/2005/L2.doc"_ba, "Images/\xE9t\xE9.jpg"_ba})
            entries.append(entryOf(JournalAction::Moved, m_base + '/' + file, m_save + '/' + file,
                                   QByteArray("Save/" + file).size()));
        const QByteArray journal = writeJournal(journalText(entries));

        const Outcome first = restore(journal, false);
        QCOMPARE(first.totals.restored, 3);
        QVERIFY(first.totals.complete());
        QCOMPARE(ListTree(m_save), QList<QByteArray>{});
        const auto restored = snapshotOf(m_root);

        // Repeating a finished restore is not an error: each entry is reported as in place and the
        // totals are complete. The same is asked of a dry run and of a real one, and neither may
        // change the tree.
        for (const bool dryRun : {true, false}) {
            const Outcome again = restore(journal, dryRun);
            QCOMPARE(kindsOf(again.steps),
                     kinds({Kind::AlreadyInPlace, Kind::AlreadyInPlace, Kind::AlreadyInPlace}));
            QCOMPARE(again.totals.alreadyInPlace, 3);
            QVERIFY(again.totals.complete());
            QCOMPARE(snapshotOf(m_root), restored);
        }
    }

    // A backup file that a name outside the base and the backup shares (a
    // hard link) comes back as a file of its own: writing to the document
    // later leaves the outside file alone. A file with no other name is
    // renamed back as it is.
    void linkedBackupFileComesBackAsItsOwnFile()
    {
        QVERIFY(MakeTree(m_root, {"Save/Letters/L1.doc", "Save/Letters/L2.doc"}));
        const QByteArray outside = m_root + "/Outside/L1.doc";
        QCOMPARE(::link((m_save + "/Letters/L1.doc").constData(), outside.constData()), 0);
        // Noted before the restore, since a rename keeps the inode number and a copy gets a new
        // one. This is how the test later tells that L2.doc was renamed and not copied.
        const ino_t l2Inode = TestFileStatus(m_save + "/Letters/L2.doc").st_ino;
        QList<JournalEntry> entries;
        for (const QByteArray &file : {"Letters/L1.doc"_ba, "Letters/L2.doc"_ba})
            entries.append(entryOf(JournalAction::Moved, m_base + '/' + file, m_save + '/' + file,
                                   QByteArray("Save/" + file).size()));
        const QByteArray journal = writeJournal(journalText(entries));

        const Outcome outcome = restore(journal, false);
        QCOMPARE(kindsOf(outcome.steps), kinds({Kind::Restored, Kind::Restored}));
        QVERIFY(outcome.totals.complete());
        QCOMPARE(ListTree(m_save), QList<QByteArray>{});
        const struct stat restored = TestFileStatus(m_base + "/Letters/L1.doc");
        const struct stat kept = TestFileStatus(outside);
        // Two files with one name each, and different inode numbers: the restored document no
        // longer shares anything with the outside name, which has kept the old inode.
        QCOMPARE(restored.st_nlink, nlink_t(1));
        QCOMPARE(kept.st_nlink, nlink_t(1));
        QVERIFY(restored.st_ino != kept.st_ino);
        QCOMPARE(ReadTestFile(m_base + "/Letters/L1.doc"), "Save/Letters/L1.doc"_ba);
        QCOMPARE(TestFileStatus(m_base + "/Letters/L2.doc").st_ino, l2Inode);

        // The point of the copy: had the file been renamed back, both names would still lead to
        // one inode and this write would show up in the outside file.
        QVERIFY(WriteTestFile(m_base + "/Letters/L1.doc", "Lettre modifiée après le retour"_ba));
        QCOMPARE(ReadTestFile(outside), "Save/Letters/L1.doc"_ba);
    }

    void stoppedMoves_data()
    {
        QTest::addColumn<bool>("crossDevice");
        QTest::addColumn<QString>("action");
        // Contents before (null: absent): the original place, the backup's
        // copy, the purge's aside beside the original, a restore's aside in
        // the backup.
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<QByteArray>("sourceAside");
        QTest::addColumn<QByteArray>("backupAside");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QByteArray>("sourceAfter");
        QTest::addColumn<QByteArray>("backupAfter");
        QTest::addColumn<QByteArray>("sourceAsideAfter");
        QTest::addColumn<QByteArray>("backupAsideAfter");
        const QString intent = JournalAction::WouldMove;
        const QString moved = JournalAction::Moved;
        // Each state is tried twice, with the backup on the same file system and on another one,
        // and the expected outcome is the same. On one device a file can be renamed; across
        // devices it has to be copied and then removed.
        for (const bool cross : {false, true}) {
            // Starts a row with its first column filled in and hands it back, so that the rest of
            // the values can be streamed after it.
            const auto row = [cross](const char *name) -> QTestData & {
                return QTest::addRow("%s, %s", cross ? "across devices" : "one device", name)
                       << cross;
            };
            // The move was stopped after the copy was complete but before the aside was removed.
            // As the bytes agree, the aside is superfluous and goes first, then the copy is
            // brought back.
            row("aside and a whole copy") << intent << Absent << Document << Document << Absent
                                          << kinds({Kind::AsideRemoved, Kind::Restored}) << Document
                                          << Absent << Absent << Absent;
            // The copy has the right size but other bytes, so the aside is the one place where the
            // document still exists. It is put back, and the backup file then finds its place
            // taken and is left there.
            row("aside and another file in the backup")
                << intent << Absent << SameSizeOther << Document << Absent
                << kinds({Kind::AsidePutBack, Kind::Skipped}) << Document << SameSizeOther << Absent
                << Absent;
            row("aside alone") << intent << Absent << Absent << Document << Absent
                               << kinds({Kind::AsidePutBack, Kind::AlreadyInPlace}) << Document
                               << Absent << Absent << Absent;
            // Neither file may be lost: the newer one is not overwritten, and the aside stays
            // under its hidden name. The run counts as incomplete.
            row("aside whose place is taken")
                << intent << Newer << Absent << Document << Absent
                << kinds({Kind::AsideKept, Kind::Skipped}) << Newer << Absent << Document << Absent;
            row("in both places") << intent << Document << Document << Absent << Absent
                                  << kinds({Kind::BackupCopyRemoved}) << Document << Absent
                                  << Absent << Absent;
            row("in both places, moved")
                << moved << Document << Document << Absent << Absent
                << kinds({Kind::BackupCopyRemoved}) << Document << Absent << Absent << Absent;
            // The document in the backup is intact, but another file has its place. Nothing is
            // overwritten and nothing removed.
            row("other bytes in place")
                << intent << Newer << Document << Absent << Absent << kinds({Kind::Skipped})
                << Newer << Document << Absent << Absent;
            row("in the backup only")
                << intent << Absent << Document << Absent << Absent << kinds({Kind::Restored})
                << Document << Absent << Absent << Absent;
            row("in place only") << intent << Document << Absent << Absent << Absent
                                 << kinds({Kind::AlreadyInPlace}) << Document << Absent << Absent
                                 << Absent;
            row("in place only, moved")
                << moved << Document << Absent << Absent << Absent << kinds({Kind::AlreadyInPlace})
                << Document << Absent << Absent << Absent;
            // Same places as in the row before, but other content. With no copy left to compare
            // with, the size in the journal is what tells Newer, which is longer, from the
            // document itself.
            row("another file in place, moved")
                << moved << Newer << Absent << Absent << Absent << kinds({Kind::Skipped}) << Newer
                << Absent << Absent << Absent;
            row("nowhere") << intent << Absent << Absent << Absent << Absent
                           << kinds({Kind::Skipped}) << Absent << Absent << Absent << Absent;
            // An earlier restore was stopped once the document was back in the base but before its
            // aside in the backup was removed. The rest of the work is to remove the aside.
            row("a restore's aside, file in place")
                << moved << Document << Absent << Absent << Document
                << kinds({Kind::AsideRemoved, Kind::AlreadyInPlace}) << Document << Absent << Absent
                << Absent;
            // The aside in the backup holds the last copy. It first gets its own name back there
            // and is then restored like any other file, hence two steps.
            row("a restore's aside alone") << moved << Absent << Absent << Absent << Document
                                           << kinds({Kind::AsidePutBack, Kind::Restored})
                                           << Document << Absent << Absent << Absent;
        }
    }
    void stoppedMoves()
    {
        QFETCH(bool, crossDevice);
        QFETCH(QString, action);
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, backup);
        QFETCH(QByteArray, sourceAside);
        QFETCH(QByteArray, backupAside);
        QFETCH(QList<int>, steps);
        QFETCH(QByteArray, sourceAfter);
        QFETCH(QByteArray, backupAfter);
        QFETCH(QByteArray, sourceAsideAfter);
        QFETCH(QByteArray, backupAsideAfter);
        // Has to come before the files are written: a mount over a filled folder would hide what
        // is in it.
        if (crossDevice && !mountOn(m_save, "4m"))
            QSKIP(m_mount->error().constData());

        const QByteArray folder = "/Letters/2005/";
        const QByteArray name = "L1.doc";
        // The order of these four paths is that of the two arrays below, which are read with the
        // same index. The name of an aside follows from the file's name alone, so a later run can
        // find it without a record of it.
        const QByteArray places[4] = {
            m_base + folder + name,
            m_save + folder + name,
            m_base + folder + SourceAsideName(name),
            m_save + folder + SourceAsideName(name),
        };
        const QByteArray before[4] = {source, backup, sourceAside, backupAside};
        const QByteArray after[4] = {sourceAfter, backupAfter, sourceAsideAfter, backupAsideAfter};
        for (int i = 0; i < 4; ++i) {
            // Tests for null so that a row could also ask for an empty file, which is not the same
            // as no file.
            if (!before[i].isNull())
                QVERIFY(writeFileMakingFolders(places[i], before[i]));
        }
        // The recorded size is that of Document in every row, also where another file lies in one
        // of the places.
        const QByteArray journal =
            writeJournal(journalText({entryOf(action, places[0], places[1], Document.size())}));

        const auto untouched = snapshotOf(m_root);
        // The dry run must foresee the same steps as the real one, including those that depend on
        // an earlier step, such as a restore after an aside is removed, while it leaves every file
        // where it is.
        const Outcome dry = restore(journal, true);
        QCOMPARE(snapshotOf(m_root), untouched);
        const Outcome real = restore(journal, false);
        QCOMPARE(kindsOf(real.steps), steps);
        QCOMPARE(kindsOf(dry.steps), steps);

        for (int i = 0; i < 4; ++i) {
            QVERIFY2(PathExists(places[i]) == !after[i].isNull(), places[i].constData());
            if (!after[i].isNull())
                QCOMPARE(ReadTestFile(places[i]), after[i]);
        }
        // A file left in the backup or an aside left in the base means that something remains for
        // the user to settle, so either one makes the totals incomplete.
        const bool complete = !kindsOf(real.steps).contains(int(Kind::Skipped)) &&
                              !kindsOf(real.steps).contains(int(Kind::AsideKept));
        QCOMPARE(real.totals.complete(), complete);
        if (complete) {
            // Every file back once, no hidden leftover anywhere.
            for (const QByteArray &entry : ListTree(m_root))
                QVERIFY2(!entry.contains(".purge-"), entry.constData());
        }
        // Once nothing is left in the backup, the mirror folders Letters/2005 and Letters must be
        // gone too.
        if (backupAfter.isNull() && backupAsideAfter.isNull())
            QVERIFY(!PathExists(m_save + "/Letters"));
        // The clean-up of emptied folders stops at the backup folder itself, which stays even when
        // it holds nothing more.
        QCOMPARE(TestFileStatus(m_save).st_mode & S_IFMT, mode_t(S_IFDIR));
    }

    void oneFileInBothPlacesStays()
    {
        // Two names of one file: removing either would lose it.
        QVERIFY(writeFileMakingFolders(m_base + "/Letters/L1.doc", Document));
        // link() does not create folders, so the one for the second name has to exist first.
        QVERIFY(MakeTree(m_root, {"Save/Letters/"}));
        QCOMPARE(::link((m_base + "/Letters/L1.doc").constData(),
                        (m_save + "/Letters/L1.doc").constData()),
                 0);
        const QByteArray journal = writeJournal(journalText({entryOf(
            JournalAction::WouldMove, m_base + "/Letters/L1.doc", m_save + "/Letters/L1.doc")}));
        const Outcome outcome = restore(journal, false);
        QCOMPARE(kindsOf(outcome.steps), kinds({Kind::AlreadyInPlace}));
        QCOMPARE(ReadTestFile(m_base + "/Letters/L1.doc"), Document);
        QCOMPARE(ReadTestFile(m_save + "/Letters/L1.doc"), Document);

        // The folders are opened with O_PATH as mere anchors: the files are then named relative to
        // them, and the descriptors have to stay open until the call is over.
        const FileDescriptor base(::open((m_base + "/Letters").constData(), O_PATH | O_CLOEXEC));
        const FileDescriptor save(::open((m_save + "/Letters").constData(), O_PATH | O_CLOEXEC));
        // The first file is the one to keep, the second the one to remove. The bytes are the same
        // of course, as both names lead to one inode, so comparing content is not enough and the
        // call has to refuse.
        QVERIFY(!RemoveIdenticalCopy({base.get(), "L1.doc"}, {save.get(), "L1.doc"}));
        QVERIFY(PathExists(m_save + "/Letters/L1.doc"));
    }

    void nextRunFinishesAStoppedMove_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<bool>("removed");
        // Removal needs a proven copy: the same bytes allow it, while a different file of equal
        // size or no file at all leaves the source where it is.
        QTest::newRow("same bytes") << Document << Document << true;
        QTest::newRow("other bytes, same size") << Document << SameSizeOther << false;
        QTest::newRow("no copy") << Document << Absent << false;
    }
    void nextRunFinishesAStoppedMove()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, backup);
        QFETCH(bool, removed);
        QVERIFY(writeFileMakingFolders(m_base + "/Letters/L1.doc", source));
        if (!backup.isNull())
            QVERIFY(writeFileMakingFolders(m_save + "/Letters/L1.doc", backup));
        // Makes the folder in the backup also for the row without a copy, as it is opened just
        // below.
        QVERIFY(MakeTree(m_root, {"Save/Letters/"}));
        const FileDescriptor base(::open((m_base + "/Letters").constData(), O_PATH | O_CLOEXEC));
        const FileDescriptor save(::open((m_save + "/Letters").constData(), O_PATH | O_CLOEXEC));
        // The other way round from a restore: the copy in the backup stays.
        QCOMPARE(RemoveIdenticalCopy({save.get(), "L1.doc"}, {base.get(), "L1.doc"}), removed);
        QCOMPARE(PathExists(m_base + "/Letters/L1.doc"), !removed);
        // In the row without a copy, the empty content read from a missing file equals the null
        // value of the table.
        QCOMPARE(ReadTestFile(m_save + "/Letters/L1.doc"), backup);
        // Counts the folder's entries, hidden ones among them, so an aside left behind by the
        // removal would be noticed.
        QCOMPARE(ListTree(m_base + "/Letters").size(), removed ? 0 : 1);
    }

    void fullDiskSkipsTheFile()
    {
        // A base on a real full file system; the backup on another.
        if (!mountOn(m_base, "1m"))
            QSKIP(m_mount->error().constData());
        // The new mount hides what init() had put in Base, so the marker and the folder are made
        // again on it. Without the marker the scope could not be found.
        QVERIFY(MakeTree(m_root, {"Base/VORTANIX.VER", "Base/Letters/"}));
        // Two mebibytes cannot fit on the file system of one mebibyte, whatever else lies there.
        const QByteArray big = RandomTestContent(2 * 1024 * 1024);
        QVERIFY(writeFileMakingFolders(m_save + "/Letters/big.doc", big));
        QVERIFY(MakeTree(m_root, {"Save/Letters/small.doc"}));
        const QByteArray journal = writeJournal(journalText({
            entryOf(JournalAction::Moved, m_base + "/Letters/big.doc", m_save + "/Letters/big.doc"),
            entryOf(JournalAction::Moved, m_base + "/Letters/small.doc",
                    m_save + "/Letters/small.doc"),
        }));
        const Outcome outcome = restore(journal, false);
        // The big file comes first on purpose: the small one can follow only if the failed copy
        // has given its space back and the run goes on after a full disk.
        QCOMPARE(kindsOf(outcome.steps), kinds({Kind::Skipped, Kind::Restored}));
        QCOMPARE(outcome.steps.first().reason, RestoreReason::DiskFull);
        QCOMPARE(ReadTestFile(m_save + "/Letters/big.doc"), big);
        // No partial big.doc and no temporary file may remain in the base.
        QCOMPARE(ListTree(m_base),
                 (QList<QByteArray>{"Letters/", "Letters/small.doc", "VORTANIX.VER"}));
    }

    // The reason a file stays is the failing step's own, not a guess made
    // from the places afterwards.
    void failedStepSaysWhy_data()
    {
        QTest::addColumn<bool>("baseReadOnly"); // else the backup
        QTest::addColumn<bool>("copyBackInPlace");
        QTest::addColumn<QString>("reason");
        QTest::newRow("base read-only") << true << false << RestoreReason::ReadOnly;
        // Seen from the places alone, this file looks restored: the document is where it belongs.
        // What failed is the removal of the backup's copy, and the reason must name that failure.
        QTest::newRow("backup read-only, the same bytes back in place")
            << false << true << RestoreReason::ReadOnly;
    }
    void failedStepSaysWhy()
    {
        QFETCH(bool, baseReadOnly);
        QFETCH(bool, copyBackInPlace);
        QFETCH(QString, reason);

        // A tmpfs of its own over the folder that is to refuse writing.
        if (!mountOn(baseReadOnly ? m_base : m_save, "4m"))
            QSKIP(m_mount->error().constData());
        // When the mount is over the base, it hides the marker made by init(), so it is made again
        // here. When it is over the backup, this changes nothing of importance.
        QVERIFY(MakeTree(m_root, {"Base/VORTANIX.VER", "Base/Letters/"}));
        QVERIFY(writeFileMakingFolders(m_save + "/Letters/L1.doc", Document));
        if (copyBackInPlace)
            QVERIFY(writeFileMakingFolders(m_base + "/Letters/L1.doc", Document));
        // Comes after the files are in place, since nothing could be written there afterwards.
        if (!m_mount->makeReadOnly())
            QSKIP(m_mount->error().constData());
        // Taken before the journal is written, so the journal has to be taken out of the second
        // snapshot before the two are compared. The journal lies in the root folder, outside the
        // read-only mount.
        const QMap<QByteArray, QByteArray> before = snapshotOf(m_root);
        const QByteArray journal = writeJournal(journalText({
            entryOf(JournalAction::Moved, m_base + "/Letters/L1.doc", m_save + "/Letters/L1.doc"),
        }));

        const Outcome outcome = restore(journal, false);
        QCOMPARE(kindsOf(outcome.steps), kinds({Kind::Skipped}));
        QCOMPARE(outcome.steps.first().reason, reason);
        QMap<QByteArray, QByteArray> after = snapshotOf(m_root);
        after.remove("journal.csv");
        QCOMPARE(after, before);
    }

    void settledLinesAreLeftAlone()
    {
        QVERIFY(writeFileMakingFolders(m_base + "/Letters/L1.doc", Document));
        QVERIFY(writeFileMakingFolders(m_save + "/Letters/L1.doc", Newer));
        QVERIFY(writeFileMakingFolders(m_base + "/Letters/L2.doc", Document));
        // The kept line settles the intent written before it for the same file: the purge decided
        // not to move it. Taken alone, the intent would give a skipped step here, as other bytes
        // lie in the backup. The second column of paths holds the reason on a kept line, not a
        // path. An intended deletion has no copy to bring back and gives no step either.
        const QByteArray journal = writeJournal(journalText({
            entryOf(JournalAction::WouldMove, m_base + "/Letters/L1.doc",
                    m_save + "/Letters/L1.doc"),
            entryOf(JournalAction::WouldDelete, m_base + "/Letters/L2.doc", {}),
            entryOf(JournalAction::Kept, m_base + "/Letters/L1.doc",
                    "un fichier du même nom existe déjà dans la sauvegarde"),
        }));
        const auto before = snapshotOf(m_root);
        const Outcome outcome = restore(journal, false);
        QVERIFY(outcome.steps.isEmpty());
        QVERIFY(outcome.totals.complete());
        QCOMPARE(snapshotOf(m_root), before);
    }

    void restoreKeepsItsOwnJournal()
    {
        QVERIFY(MakeTree(m_root, {"Save/Letters/2005/03/L9.doc", "Save/Images/taken.jpg",
                                  "Save/keep.txt", "Base/Images/taken.jpg"}));
        // Replaces the content given by MakeTree(), so that the place is taken by a file that
        // differs from the one in the backup.
        QVERIFY(WriteTestFile(m_base + "/Images/taken.jpg", "newer"));
        const QByteArray journal = writeJournal(journalText({
            entryOf(JournalAction::Moved, m_base + "/Letters/2005/03/L9.doc",
                    m_save + "/Letters/2005/03/L9.doc"),
            entryOf(JournalAction::Moved, m_base + "/Images/taken.jpg",
                    m_save + "/Images/taken.jpg"),
        }));
        // Writes a journal of the restore itself, in the format of the purge's own.
        JournalWriter record({m_root + "/restore.csv"});
        const Outcome outcome = restore(journal, false, &record);
        QCOMPARE(kindsOf(outcome.steps), kinds({Kind::Restored, Kind::Skipped}));
        // The emptied mirror folders go; the backup folder and what else it holds stay.
        QCOMPARE(ListTree(m_save), (QList<QByteArray>{"Images/", "Images/taken.jpg", "keep.txt"}));
        // Read while the writer is still open, so the lines must have reached the file by the end
        // of the restore and not just when the writer is closed.
        const QList<JournalEntry> recorded = ReadJournal(m_root + "/restore.csv");
        QCOMPARE(recorded.size(), 2);
        QCOMPARE(recorded[0].action, JournalAction::Moved);
        // Seen from the restore, source and destination change places: the file moved from the
        // backup to the base.
        QCOMPARE(recorded[0].source, m_save + "/Letters/2005/03/L9.doc");
        QCOMPARE(recorded[0].destination, m_base + "/Letters/2005/03/L9.doc");
        // The purge's entry came without a size, so this one was taken from the file: its content
        // is its own path, 27 bytes.
        QCOMPARE(recorded[0].size, qint64(QByteArray("Save/Letters/2005/03/L9.doc").size()));
        QCOMPARE(recorded[1].action, JournalAction::Kept);
        // As in the purge's journal, the destination field of a kept line carries the reason.
        QCOMPARE(QString::fromUtf8(recorded[1].destination), RestoreReason::PlaceTaken);
    }

    void asideName_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("aside");
        // 64-bit FNV-1a reference values.
        QTest::newRow("empty") << ""_ba
                               << ".purge-cbf29ce484222325.src"_ba;
        QTest::newRow("a") << "a"_ba
                           << ".purge-af63dc4c8601ec8c.src"_ba;
        QTest::newRow("foobar") << "foobar"_ba
                                << ".purge-85944171f73967e8.src"_ba;
    }
    void asideName()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, aside);
        // The names have to stay the same from one run to the next, as a later run looks for a
        // leftover aside by computing its name again. They are 27 bytes long whatever the length
        // of the file's name: with no bytes to hash, the value is simply the one that FNV-1a
        // starts from.
        QCOMPARE(SourceAsideName(name), aside);
    }

    void moveSetsTheSourceAsideUnderItsKnownName()
    {
        // With the backup on another file system the move cannot be a rename, so it has to copy
        // the file and then remove the source, which is the part watched here.
        if (!mountOn(m_save, "4m"))
            QSKIP(m_mount->error().constData());
        QVERIFY(writeFileMakingFolders(m_base + "/Letters/L1.doc", Document));
        // What the kernel saw happen in the source's folder.
        const FileDescriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        QVERIFY(watch.isValid());
        // Set up before the move, as inotify reports nothing that happened earlier. Of the rename,
        // just the new name is asked for.
        QVERIFY(::inotify_add_watch(watch.get(), (m_base + "/Letters").constData(),
                                    IN_MOVED_TO | IN_DELETE) >= 0);
        QVERIFY(TryMoveFileNoReplace(m_base + "/Letters/L1.doc", m_save + "/L1.doc").ok());
        QList<QByteArray> seen;
        char buffer[4096];
        const ssize_t got = ::read(watch.get(), buffer, sizeof buffer);
        // Events have different lengths: a fixed head followed by len bytes of name, padded with
        // nulls. The step has to add both, and the name is read up to its first null. A failed
        // read gives -1 and leaves the list empty, which the comparison below then reports.
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            seen.append((event->mask & IN_MOVED_TO ? "moved to " : "deleted ") +
                        QByteArray(event->name));
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
        const QByteArray aside = SourceAsideName("L1.doc");
        // The order matters as much as the names: the source is first renamed to its aside and
        // then deleted under that name. A deletion of L1.doc itself would appear here as another
        // entry.
        QCOMPARE(seen, (QList<QByteArray>{"moved to " + aside, "deleted " + aside}));
        QCOMPARE(ReadTestFile(m_save + "/L1.doc"), Document);
    }
};

// Needs no display, as no widget or window is used. The moc file is included because the class
// with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestRestore)
#include "tst_restore.moc"
