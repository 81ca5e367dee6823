/*
 * Runs the built program as a separate process on a demo base and judges it from outside, by its
 * exit status, its two output streams, its journal and the files on disk. run starts it in the
 * closed-off environment that environment() makes. Snapshots taken before and after show what
 * changed, and sourcesOf, bytesOf and spaceLine turn journal entries into the expected results.
 * The restore tests take either the journal of a real purge or one built by handMovedJournal and
 * saved by writeJournal. Each test gets a new base from init, and cleanup removes the tree.
 */
#include "common/FrenchText.h"
#include "fixtures/DemoBase.h"
#include "fixtures/FileTree.h"
#include "fixtures/TestFolders.h"
#include "purge/journal/JournalCsv.h"
#include "purge/journal/JournalEntry.h"
#include "purge/journal/JournalReader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <ftw.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The exit statuses the tests expect are 0 for success, 1 for an error with the base or the
// journal, 2 for wrong usage or a refused confirmation, 3 when the brake stops a phase, and 4 for
// a restore that had to leave something out.
struct Run {
    // Stays -1 when the program does not start, does not end in time or crashes, so none of these
    // can pass for an expected status.
    int status = -1;
    QString out;
    QString err;
};

// Every entry below root with a digest of its content: two equal snapshots
// mean that no byte changed anywhere below root.
using Snapshot = QMap<QByteArray, QByteArray>;

// The keys are paths relative to root. Folders end with a slash and have an empty digest, so a
// folder that appears or disappears changes the snapshot even when it is empty.
Snapshot snapshotOf(const QByteArray &root)
{
    Snapshot snapshot;
    for (const QByteArray &entry : ListTree(root)) {
        const QByteArray path = root + '/' + entry;
        snapshot.insert(
            entry, entry.endsWith('/')
                       ? QByteArray()
                       : QCryptographicHash::hash(ReadTestFile(path), QCryptographicHash::Sha256));
    }
    return snapshot;
}

// Being a set, the result hides repeated entries; tests that care also compare the number of
// entries.
QSet<QByteArray> sourcesOf(const QList<JournalEntry> &entries, const QString &action)
{
    QSet<QByteArray> sources;
    for (const JournalEntry &entry : entries) {
        if (entry.action == action)
            sources.insert(entry.source);
    }
    return sources;
}

// The bytes of the files.
qint64 bytesOf(const QSet<QByteArray> &paths)
{
    // Sizes are read from the disk, so this has to be called before a purge takes the files away.
    qint64 bytes = 0;
    for (const QByteArray &path : paths)
        bytes += qint64(TestFileStatus(path).st_size);
    return bytes;
}

// The outcome's line on the space, as the window's second paragraph begins.
QString spaceLine(const QString &label, qint64 bytes)
{
    // Builds the line with SizeText, the function for sizes from the common code, so the tests
    // check the number and its place in the sentence but not how a size is written. A no-break
    // space precedes the colon, as in French typography.
    return u"\n"_s + label + u"\u00A0: "_s + SizeText(bytes) + u'.';
}

// The one file of a folder whose name ends with suffix; empty unless there is exactly one.
QByteArray onlyFile(const QByteArray &folder, const QByteArray &suffix)
{
    // Names with a slash lie in subfolders and do not count. A second match gives an empty result,
    // so a caller checking for a journal also learns that there is exactly one.
    QByteArray found;
    for (const QByteArray &entry : ListTree(folder)) {
        if (entry.endsWith(suffix) && !entry.contains('/')) {
            if (!found.isEmpty())
                return {};
            found = folder + '/' + entry;
        }
    }
    return found;
}

} // namespace

// The command line of the real program, on real Paradox bases written by the
// fixtures, each run a separate process with its own home and state folders.
class TestCommandLine : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;
    QByteArray m_root;
    QByteArray m_base;

    // Starts from the environment of the test run, which the program may need to load its
    // libraries, and moves home, state, configuration and engine store below the test folder. No
    // run then reads or writes those of the user.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = QFile::decodeName(m_root);
        env.insert(u"HOME"_s, root + u"/home"_s);
        env.insert(u"XDG_STATE_HOME"_s, root + u"/state"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, root + u"/config"_s);
        env.insert(u"OSTRIVANEL_ENGINE_CFG"_s, root + u"/engine/engine.cfg"_s);
        // A password set in the shell of whoever runs the tests would make
        // sqlServerBaseNeedsThePassword fail.
        env.remove(u"OSTRIVANEL_MSSQL_PASSWORD"_s);
        // The output is decoded as UTF-8 in run, and file names have to keep their bytes on the
        // way.
        env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
        return env;
    }

    // The input is written in full and then closed, so a program that reads on meets the end of
    // input and does not wait. An empty env means the one from environment(). With asNobody the
    // program runs as user 65534, which works only when the tests run as root.
    Run run(const QList<QByteArray> &arguments, const QByteArray &input = {},
            const QProcessEnvironment &env = {}, bool asNobody = false)
    {
        QProcess process;
        process.setProcessEnvironment(env.isEmpty() ? environment() : env);
        if (asNobody) {
            process.setChildProcessModifier([] {
                // The order matters: once the user is given up, the process may no longer change
                // its groups. This runs in the child between fork and exec, so a failure ends it
                // with _exit, which skips the exit handlers inherited from the test.
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(127);
            });
        }
        // Relative arguments such as "Cabinet" in the tables below are found from here.
        process.setWorkingDirectory(QFile::decodeName(m_root));
        QStringList args;
        for (const QByteArray &argument : arguments)
            args.append(QFile::decodeName(argument));
        process.start(QStringLiteral(OSTRIVANEL_PROGRAM), args);
        Run result;
        if (!process.waitForStarted(10000))
            return result;
        // Standard input is a pipe and not a terminal, a difference that the confirmation tests
        // depend on.
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(120000))
            return result;
        // After a crash exitCode means nothing, so the status is set to -1.
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QByteArray journalFolder() const { return m_root + "/state/ostrivanel-purge/journal"; }

    // Moves files of the base into backup by hand, as a move purge does, and
    // returns the text of a journal of those moves; crafted is put after the
    // first line.
    QByteArray handMovedJournal(const QList<QByteArray> &files, const QByteArray &backup,
                                const QList<JournalEntry> &crafted = {})
    {
        QList<JournalEntry> entries;
        for (const QByteArray &file : files) {
            const QByteArray target = backup + '/' + file;
            // The folders below the backup are created as needed, since rename does not make them.
            // A failure gives an empty text, which the callers check before they run the program.
            if (!QDir().mkpath(QFile::decodeName(target.left(target.lastIndexOf('/')))) ||
                ::rename((m_base + '/' + file).constData(), target.constData()) != 0)
                return {};
            JournalEntry entry;
            entry.time = QDateTime::currentDateTime();
            entry.phase = u"images"_s;
            entry.action = JournalAction::Moved;
            entry.source = m_base + '/' + file;
            entry.destination = target;
            // The file is already at its new place, so its size is read there.
            entry.size = qint64(TestFileStatus(target).st_size);
            entries.append(entry);
        }
        for (qsizetype i = 0; i < crafted.size(); ++i)
            entries.insert(1 + i, crafted[i]);
        // Only the header needs a newline here; JournalLine ends its own line.
        QByteArray text = JournalHeader() + '\n';
        for (const JournalEntry &entry : std::as_const(entries))
            text += JournalLine(entry);
        return text;
    }

    // A journal file of ours that nobody else may write.
    QByteArray writeJournal(const QByteArray &text)
    {
        // The mode is set explicitly because the umask could leave the file writable by the group,
        // and the program refuses such a journal. An empty path means that writing or chmod
        // failed.
        const QByteArray path = m_root + "/journal.csv";
        if (!WriteTestFile(path, text) || ::chmod(path.constData(), 0600) != 0)
            return {};
        return path;
    }

private Q_SLOTS:
    void init()
    {
        m_temp.renew();
        m_root = m_temp.nativePath();
        m_base = m_root + "/Cabinet";
        // Serves as HOME, and in errorsOfTheBase also as a folder that exists but holds no base.
        QVERIFY(QDir().mkpath(QFile::decodeName(m_root + "/home")));
        const QString error = WriteDemoBase(m_base);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A name copied byte for byte from a Windows machine: not UTF-8, and no
        // record names it.
        QVERIFY(WriteTestFile(m_base + "/Images/\xC9T\xC9.JPG", "windows name"));
    }
    void cleanup()
    {
        // Qt cannot name the file whose name is not UTF-8; the tree goes by its bytes.
        ::nftw(
            m_root.constData(),
            [](const char *path, const struct stat *, int type, struct FTW *) {
                // FTW_DEPTH reports a folder after its content, as FTW_DP, so rmdir finds it
                // empty. FTW_PHYS keeps the walk from following symbolic links out of the tree.
                return type == FTW_DP ? ::rmdir(path) : ::unlink(path);
            },
            16, FTW_DEPTH | FTW_PHYS);
        m_temp.drop();
    }

    void helpAndVersion()
    {
        const Run help = run({"--help"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.contains(u"ostrivanel-purge purge BASE"_s));
        QVERIFY(help.out.contains(u"OSTRIVANEL_MSSQL_PASSWORD"_s));
        QVERIFY(help.out.contains(u"~/.local/state/ostrivanel-purge/journal/"_s));
        const Run version = run({"--version"});
        QCOMPARE(version.status, 0);
        QVERIFY2(version.out.startsWith(u"ostrivanel-purge "_s), qPrintable(version.out));
    }

    // The messages are parts of standard error, compared by contains. Two rows look alike but
    // differ: "--move" as the last argument has no value at all, while "--move" with an empty
    // string has one, which is then refused as a backup folder.
    void usageErrors_data()
    {
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown command") << QList<QByteArray>{"frobnicate"}
                                         << u"ostrivanel-purge: Commande inconnue : frobnicate\n"
                                            "ostrivanel-purge: Voir"_s;
        QTest::newRow("purge without base")
            << QList<QByteArray>{"purge", "--letters"} << u"Indiquez la base"_s;
        QTest::newRow("unknown option") << QList<QByteArray>{"purge", "Cabinet", "--all"}
                                        << u"Option inconnue pour purge : --all"_s;
        QTest::newRow("move without folder") << QList<QByteArray>{"purge", "Cabinet", "--move"}
                                             << u"L'option --move demande un dossier."_s;
        QTest::newRow("two bases") << QList<QByteArray>{"purge", "Cabinet", "Autre", "--docs"}
                                   << u"Argument en trop : Autre"_s;
        QTest::newRow("nothing chosen")
            << QList<QByteArray>{"purge", "Cabinet", "--yes"}
            << u"ostrivanel-purge: Veuillez préciser les éléments à supprimer.\n"
               "ostrivanel-purge: Choisissez au moins une de ces options\u00A0: --letters "
               "(courriers), --images (images), --docs (documents externes).\n"_s;
        QTest::newRow("empty backup folder")
            << QList<QByteArray>{"purge", "Cabinet", "--images", "--move", ""}
            << u"Veuillez préciser le dossier de sauvegarde."_s;
        QTest::newRow("restore without journal")
            << QList<QByteArray>{"restore", "--dry-run"} << u"Indiquez le journal à restaurer."_s;
    }
    void usageErrors()
    {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(QString, message);
        // Covers the whole test folder and not just the base, so a state folder or an engine store
        // created on the way would show as well.
        const Snapshot before = snapshotOf(m_root);
        const Run result = run(arguments);
        QCOMPARE(result.status, 2);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        // Errors go to standard error, so a caller that reads the output gets nothing to mistake
        // for a result.
        QVERIFY(result.out.isEmpty());
        // A usage error touches nothing, the marker file included.
        QCOMPARE(snapshotOf(m_root), before);
    }

    // Takes one base through dry run, purge, dry restore, restore and a second restore. Each step
    // is compared with the files of the step before, so the order of the blocks matters, and the
    // values before and wouldMove serve to the end.
    void dryRunThenPurgeThenRestore()
    {
        const QByteArray backup = m_root + "/Sauvegarde";
        const QByteArray dryReport = m_root + "/would.csv";
        const Snapshot before = snapshotOf(m_root);

        // The dry run: the same outcome in the conditional, a report, and no
        // byte changed anywhere (documents, marker file, engine store, state folder).
        const Run dry = run({"purge", m_base, "--letters", "--images", "--docs", "--move", backup,
                             "--dry-run", "--report", dryReport});
        QCOMPARE(dry.status, 0);
        const QList<JournalEntry> wouldGo = ReadJournal(dryReport);
        const QSet<QByteArray> wouldMove = sourcesOf(wouldGo, JournalAction::WouldMove);
        // The nine files are three images, two external documents and four letters. The images are
        // listed in deleteModeJournal, and the documents are the two that
        // nothingDisposedKeepsNoJournal deletes.
        QCOMPARE(wouldMove.size(), 9);
        // Measured while the files are still in the base; the real run must report the same
        // number.
        const qint64 wouldMoveBytes = bytesOf(wouldMove);
        QCOMPARE(dry.out.trimmed(),
                 u"Le programme déplacerait 9 fichiers de votre base de données vers le dossier "
                 "\""_s +
                     QFile::decodeName(backup) + u"\"."_s +
                     spaceLine(u"Volume qui serait déplacé"_s, wouldMoveBytes));
        Snapshot afterDry = snapshotOf(m_root);
        // The report is the one file a dry run may add. Taking it out checks that it was there and
        // lets the rest be compared as a whole.
        QVERIFY(afterDry.remove("would.csv") == 1);
        QCOMPARE(afterDry, before);
        QVERIFY(!PathExists(m_root + "/engine/engine.cfg"));
        // The name that is not UTF-8 has to come back from the report with the same bytes.
        QVERIFY(wouldMove.contains(m_base + "/Images/\xC9T\xC9.JPG"));
        QVERIFY(wouldMove.contains(m_base + "/Letters/Lot/L1.doc"));

        // The real run moves exactly those files, and its journal says so.
        const Run real = run({"purge", m_base, "--letters", "--images", "--docs", "--move", backup,
                              "--yes", "--report", m_root + "/did.csv"});
        QCOMPARE(real.status, 0);
        QCOMPARE(real.out.trimmed(),
                 u"Le programme a déplacé 9 fichiers de votre base de données vers le dossier "
                 "\""_s +
                     QFile::decodeName(backup) + u"\"."_s +
                     spaceLine(u"Volume déplacé"_s, wouldMoveBytes));
        const QByteArray journal = onlyFile(journalFolder(), ".csv");
        QVERIFY2(!journal.isEmpty(), qPrintable(real.err));
        // The path of the journal is told on standard error, which leaves only the outcome on
        // standard output.
        QVERIFY(real.err.contains(QFile::decodeName(journal)));
        const QList<JournalEntry> entries = ReadJournal(journal);
        QCOMPARE(sourcesOf(entries, JournalAction::Moved), wouldMove);
        // Each move's intention is journaled before it, with the same paths.
        QCOMPARE(sourcesOf(entries, JournalAction::WouldMove), wouldMove);
        // Two entries for each file, the intention and the move: 18 for nine files. Since both
        // sets of sources are right, the count rules out any other or repeated entry.
        QCOMPARE(entries.size(), 2 * wouldMove.size());
        for (const JournalEntry &entry : entries) {
            // The 1 skips the slash after the base. A file keeps its path below the base when it
            // moves: Letters/Lot/L1.doc lands in Letters/Lot of the backup folder.
            const QByteArray relative = entry.source.mid(m_base.size() + 1);
            QCOMPARE(entry.destination, backup + '/' + relative);
            QVERIFY(!PathExists(entry.source));
            // The content in the backup folder is compared with the digest taken before the first
            // run.
            QCOMPARE(QCryptographicHash::hash(ReadTestFile(entry.destination),
                                              QCryptographicHash::Sha256),
                     before.value("Cabinet/" + relative));
            QCOMPARE(entry.size, qint64(ReadTestFile(entry.destination).size()));
        }
        // The journal's copy at the backup folder's root is the same journal.
        const QByteArray copy = backup + '/' + ExtractName(journal);
        QCOMPARE(ReadTestFile(copy), ReadTestFile(journal));
        QCOMPARE(sourcesOf(ReadJournal(m_root + "/did.csv"), JournalAction::Moved), wouldMove);
        // Every file that no record names went; every other stayed.
        const Snapshot afterPurge = snapshotOf(m_base);
        // Walks over the old entries of the base, folders included. mid(8) drops "Cabinet/", so
        // the keys match those of afterPurge. A folder is never in wouldMove, so it must still be
        // there even if the purge emptied it.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!it.key().startsWith("Cabinet/") || it.key() == "Cabinet/" ||
                it.key() == "Cabinet/VORTANIX.VER")
                continue;
            const QByteArray path = m_root + '/' + it.key();
            QCOMPARE(afterPurge.contains(it.key().mid(8)), !wouldMove.contains(path));
        }

        // The restore of the copy brings every byte back, and the backup folder
        // then holds only the journal.
        const Run dryRestore = run({"restore", copy, "--dry-run"});
        QCOMPARE(dryRestore.status, 0);
        QVERIFY2(dryRestore.out.contains(u"Le programme remettrait en place 9 fichiers\u00A0; "
                                         "aucun fichier ne serait ignoré."_s),
                 qPrintable(dryRestore.out));
        // The base is still as the purge left it after the dry restore.
        QCOMPARE(snapshotOf(m_base), afterPurge);
        const Run restore = run({"restore", copy});
        QCOMPARE(restore.status, 0);
        QVERIFY2(restore.out.contains(u"Restauration terminée\u00A0: 9 fichiers remis en place, "
                                      "aucun fichier ignoré."_s),
                 qPrintable(restore.out + restore.err));
        // The two folders it keeps to, said before anything moved.
        QVERIFY2(restore.err.startsWith(u"ostrivanel-purge: Base\u00A0: "_s +
                                        QFile::decodeName(m_base) +
                                        u"\nostrivanel-purge: Dossier de sauvegarde\u00A0: "_s +
                                        QFile::decodeName(backup) + u'\n'),
                 qPrintable(restore.err));
        // The earlier snapshot is of the whole test folder, so its keys lose the "Cabinet/" prefix
        // before the two can be compared.
        Snapshot restored = snapshotOf(m_base);
        Snapshot original;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.key().startsWith("Cabinet/") && it.key() != "Cabinet/")
                original.insert(it.key().mid(8), it.value());
        }
        // The set-up of the real run recorded InitBDESettings=0 in the marker file.
        restored.remove("VORTANIX.VER");
        original.remove("VORTANIX.VER");
        QCOMPARE(restored, original);
        // The subfolders made for the moved files must be gone too, because ListTree would list
        // them.
        QCOMPARE(ListTree(backup), QList<QByteArray>{ExtractName(journal)});
        // The restore kept its own journal.
        QCOMPARE(ListTree(journalFolder()).size(), 2);

        // A second restore finds every file in place, says so and changes nothing.
        const Snapshot afterRestore = snapshotOf(m_base);
        const Run again = run({"restore", copy});
        QCOMPARE(again.status, 0);
        QVERIFY2(again.out.contains(u"aucun fichier remis en place, 9 fichiers déjà en place, "
                                    "aucun fichier ignoré."_s),
                 qPrintable(again.out));
        // One line for each of the nine files; a file already in place is not reported as
        // "Ignoré".
        QCOMPARE(again.out.count(u"Déjà en place\u00A0: "_s), 9);
        QVERIFY(!again.err.contains(u"Ignoré"_s));
        QCOMPARE(snapshotOf(m_base), afterRestore);
    }

    // Without --move the files are deleted and the wording changes to freed space. The base is
    // given here by its marker file and not by its folder, which the program accepts as well.
    void deleteModeJournal()
    {
        const QSet<QByteArray> unreferenced{m_base + "/Images/IMG3.JPG",
                                            m_base + "/Images/IMG4.JPG",
                                            m_base + "/Images/\xC9T\xC9.JPG"};
        const qint64 bytes = bytesOf(unreferenced);
        const Run real = run({"purge", m_base + "/VORTANIX.VER", "--images", "--yes"});
        QCOMPARE(real.status, 0);
        QCOMPARE(real.out.trimmed(),
                 u"Le programme a supprimé 3 fichiers de votre base de données."_s +
                     spaceLine(u"Espace libéré"_s, bytes));
        // Without a terminal: a line per phase and the totals.
        QVERIFY2(real.err.contains(u"\nostrivanel-purge: Suppression des images…\n"_s),
                 qPrintable(real.err));
        // Five images were looked at and three deleted, so the two that the base names are still
        // there.
        QVERIFY2(real.err.contains(u"Total\u00A0: 5 fichiers examinés, 3 supprimés."_s),
                 qPrintable(real.err));
        const QList<JournalEntry> entries = ReadJournal(onlyFile(journalFolder(), ".csv"));
        QCOMPARE(sourcesOf(entries, JournalAction::Deleted), unreferenced);
        // The journal writes the name that is not UTF-8 with an escape.
        QVERIFY(
            ReadTestFile(onlyFile(journalFolder(), ".csv")).contains("/Images/\\xC9T\\xC9.JPG"));
    }

    void nothingDisposedKeepsNoJournal()
    {
        // Removes by hand the two documents that the purge would have taken, so that it finds
        // nothing to do and must not leave a journal folder behind.
        QVERIFY(::unlink((m_base + "/Docs/DOC2.PDF").constData()) == 0);
        QVERIFY(::unlink((m_base + "/Imports/SCAN2.TIF").constData()) == 0);
        const Run real = run({"purge", m_base, "--docs", "--yes"});
        QCOMPARE(real.status, 0);
        QCOMPARE(real.out.trimmed(),
                 u"Le programme n'a supprimé aucun fichier de votre base de données."_s);
        QVERIFY(!PathExists(journalFolder()));
    }

    // The answer "o" would be a yes on a terminal. From a pipe it does not count: the run ends
    // with status 2 after the warning and points to --yes.
    void confirmationWithoutTerminalIsRefused()
    {
        const Snapshot documents = snapshotOf(m_base + "/Images");
        const Run refused = run({"purge", m_base, "--images"}, "o\n");
        QCOMPARE(refused.status, 2);
        QVERIFY(refused.err.contains(u"Attention ! Vous allez supprimer les fichiers "
                                     "\"inexploités\" présents dans la base sélectionnée."_s));
        QVERIFY(refused.err.contains(u"--yes"_s));
        QCOMPARE(snapshotOf(m_base + "/Images"), documents);
        QVERIFY(!PathExists(journalFolder()));
    }

    // The accepted answers are o, oui, y and yes in either case. A no and the end of input both
    // end with status 2 and leave the images alone.
    void confirmationOnATerminal_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("purged");
        QTest::newRow("o") << "o\n"_ba << 0 << true;
        QTest::newRow("OUI") << "OUI\n"_ba << 0 << true;
        QTest::newRow("y") << "y\n"_ba << 0 << true;
        QTest::newRow("Yes") << "Yes\n"_ba << 0 << true;
        QTest::newRow("n") << "n\n"_ba << 2 << false;
        QTest::newRow("no") << "no\n"_ba << 2 << false;
        QTest::newRow("end of input") << ""_ba << 2 << false;
    }
    void confirmationOnATerminal()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(bool, purged);
        // script(1) gives the program a real terminal as standard input.
        const QString script = QStandardPaths::findExecutable(u"script"_s);
        if (script.isEmpty())
            QSKIP("script(1) is not installed");
        QProcess process;
        process.setProcessEnvironment(environment());
        // A shell reads this command, so the paths are quoted; this works as long as they hold no
        // single quote themselves.
        const QString command = u"'"_s + QStringLiteral(OSTRIVANEL_PROGRAM) + u"' purge '"_s +
                                QFile::decodeName(m_base) + u"' --images"_s;
        // The option e makes script return the status of the program in place of its own, q drops
        // its messages and c gives the command. The recording goes to /dev/null.
        process.start(script, {u"-qec"_s, command, u"/dev/null"_s});
        QVERIFY(process.waitForStarted());
        process.write(answer);
        // The byte of Ctrl-D, which a terminal turns into the end of input when the line is still
        // empty.
        if (answer.isEmpty())
            process.write("\x04");
        QVERIFY(process.waitForFinished(60000));
        // On the terminal both streams of the program arrive as one, so the question, the progress
        // and the outcome are all searched in the same text.
        const QString output = QString::fromUtf8(process.readAll());
        QCOMPARE(process.exitCode(), status);
        QVERIFY2(output.contains(u"Voulez-vous continuer ? (o/N)"_s), qPrintable(output));
        QCOMPARE(PathExists(m_base + "/Images/IMG3.JPG"), !purged);
        // The base names this image, so it stays whatever the answer.
        QCOMPARE(PathExists(m_base + "/Images/IMG1.JPG"), true);
        // On a terminal the progress is one line redrawn in place, with its bar.
        if (purged) {
            QVERIFY2(output.contains(u"\r[########################] Suppression des "
                                     "images\u00A0: 5/5 examinés, 3 supprimés"_s),
                     qPrintable(output));
        }
    }

    // Runs the same dry run twice, with the report in a file and on standard output, and uses the
    // first as the reference for the second.
    void reportToStandardOutput()
    {
        const QList<QByteArray> arguments{"purge", m_base, "--letters", "--images", "--dry-run"};
        const Run toFile = run(arguments + QList<QByteArray>{"--report", m_root + "/would.csv"});
        QCOMPARE(toFile.status, 0);
        const Run toOut = run(arguments + QList<QByteArray>{"--report", "-"});
        QCOMPARE(toOut.status, 0);
        QVERIFY(!PathExists(m_root + "/-"));
        // The report first, then the outcome.
        const QByteArray out = toOut.out.toUtf8();
        const qsizetype outcome = out.indexOf("Le programme supprimerait ");
        // Zero would mean that no report came before the outcome, and -1 that there was no
        // outcome.
        QVERIFY2(outcome > 0, out.constData());
        QVERIFY(out.startsWith(JournalHeader()));
        // The part before the outcome is saved and read back, so it has to be a complete journal
        // by itself. Its entries are compared by source and number, not by bytes, because they
        // carry the time of their run.
        QVERIFY(WriteTestFile(m_root + "/out.csv", out.left(outcome)));
        const QList<JournalEntry> fromOut = ReadJournal(m_root + "/out.csv");
        const QList<JournalEntry> fromFile = ReadJournal(m_root + "/would.csv");
        QVERIFY(!fromFile.isEmpty());
        QCOMPARE(sourcesOf(fromOut, JournalAction::WouldDelete),
                 sourcesOf(fromFile, JournalAction::WouldDelete));
        QCOMPARE(fromOut.size(), fromFile.size());
        QCOMPARE(out.mid(outcome), toFile.out.toUtf8());
    }

    // The err column is a regular expression for all of standard error: an empty one demands
    // silence. The journal's name is not known beforehand and is matched by a pattern, while the
    // error text is escaped to be taken literally.
    void quiet_data()
    {
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("dry run")
            << QList<QByteArray>{"purge", "Cabinet", "--images", "--dry-run", "--quiet"} << 0
            << u"Le programme supprimerait 3 fichiers de votre base de données."_s << QString();
        // The journal a restore would need is said even then.
        QTest::newRow("real run")
            << QList<QByteArray>{"purge", "Cabinet", "--images", "--yes", "-q"} << 0
            << u"Le programme a supprimé 3 fichiers de votre base de données."_s
            << u"ostrivanel-purge: Journal\u00A0: \\S+\\.csv\n"_s;
        QTest::newRow("an error") << QList<QByteArray>{"purge", "Absente", "--images", "--yes",
                                                       "--quiet"}
                                  << 1 << QString()
                                  << QRegularExpression::escape(
                                         u"ostrivanel-purge: Base introuvable\u00A0: Absente\n"_s);
    }
    void quiet()
    {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run result = run(arguments);
        QCOMPARE(result.status, status);
        // err is a pattern for the whole of standard error.
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(err))
                     .match(result.err)
                     .hasMatch(),
                 qPrintable(result.err));
        // Only the first line is compared; the line on the space that follows depends on the file
        // sizes.
        QCOMPARE(result.out.split(u'\n').first(), out);
        // The expected text doubles as the flag: the image may be gone only in the row that says
        // "a supprimé". In the dry run and after the error it must still exist.
        QCOMPARE(PathExists(m_base + "/Images/IMG3.JPG"), !out.contains(u"a supprimé"_s));
    }

    void brakeRefusesWithoutForce()
    {
        // An images table that names none of 300 images: a wrong base looks like that.
        const QByteArray base = m_root + "/Vide";
        // The specification lists the files but gives the images table no names, so all 300 images
        // count as unused.
        BaseSpec spec;
        for (int i = 0; i < 300; ++i)
            spec.files.append("Images/IMG" + QByteArray::number(i) + ".JPG");
        // One letter gives the run a phase that the brake does not stop.
        spec.files.append("Letters/L1.doc");
        const QString error = WriteBase(base, spec);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        // Both sizes are taken now, because the two real runs below delete the files.
        const qint64 letterBytes = bytesOf({base + "/Letters/L1.doc"});
        QSet<QByteArray> images;
        for (const QByteArray &file : std::as_const(spec.files)) {
            if (file.startsWith("Images/"))
                images.insert(base + '/' + file);
        }
        const qint64 imageBytes = bytesOf(images);
        const Run braked = run({"purge", base, "--images", "--letters", "--yes"});
        // Status 3 although the letter was deleted: the brake holds back the images phase and not
        // the whole run.
        QCOMPARE(braked.status, 3);
        QVERIFY2(braked.err.contains(u"Attention\u00A0! 300 des 300 fichiers du dossier «\u00A0"_s),
                 qPrintable(braked.err));
        QVERIFY(braked.err.contains(u"--force"_s));
        // The letters phase still ran; the images all stayed.
        QCOMPARE(braked.out.trimmed(),
                 u"Le programme a supprimé un fichier de votre base de données."_s +
                     spaceLine(u"Espace libéré"_s, letterBytes));
        QCOMPARE(ListTree(base + "/Images").size(), 300);

        const Run dry = run({"purge", base, "--images", "--dry-run"});
        // The dry run meets the same brake and counts no file, so it predicts what a real run
        // without --force would do.
        QCOMPARE(dry.status, 3);
        QCOMPARE(dry.out.trimmed(),
                 u"Le programme ne supprimerait aucun fichier de votre base de données."_s);

        // The number is exactly the 300 images, as the letter already went in the first run.
        const Run forced = run({"purge", base, "--images", "--yes", "--force"});
        QCOMPARE(forced.status, 0);
        QCOMPARE(forced.out.trimmed(),
                 u"Le programme a supprimé 300 fichiers de votre base de données."_s +
                     spaceLine(u"Espace libéré"_s, imageBytes));
        QVERIFY(ListTree(base + "/Images").isEmpty());
    }

    // The variable is missing because environment() removes it. Without a person to ask, the
    // program has to end with status 1 and name the variable to set.
    void sqlServerBaseNeedsThePassword()
    {
        const QByteArray base = m_root + "/Serveur";
        QVERIFY(QDir().mkpath(QFile::decodeName(base)));
        QVERIFY(WriteTestFile(base + "/VORTANIX.VER",
                              "[DBKERNEL]\r\nDBType=0\r\nDatabaseName=Cabinet\r\n"
                              "ServerName=127.0.0.1,1\r\n"));
        const Run result = run({"purge", base, "--letters", "--yes"});
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.contains(u"Erreur : Impossible de se connecter à la base de données "
                                     "'DBSource_MSSQL' : le mot de passe SQL Server n'est pas "
                                     "donné (variable d'environnement "
                                     "OSTRIVANEL_MSSQL_PASSWORD)."_s),
                 qPrintable(result.err));
        QVERIFY(result.out.isEmpty());
    }

    // The first folder does not exist; the second does, but has no base in it. They get different
    // messages and the same status 1.
    void errorsOfTheBase_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "Absente"_ba << u"Base introuvable\u00A0: "_s;
        QTest::newRow("not a base") << "home"_ba << u"Erreur : la base du dossier «\u00A0"_s;
    }
    void errorsOfTheBase()
    {
        QFETCH(QByteArray, base);
        QFETCH(QString, message);
        const Run result = run({"purge", m_root + '/' + base, "--letters", "--yes"});
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
    }

    void restoreOfAnUnreadableJournal()
    {
        QVERIFY(WriteTestFile(m_root + "/bad.csv", "not a journal\n"));
        const Run result = run({"restore", m_root + "/bad.csv"});
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.contains(u"illisible à la ligne 1"_s), qPrintable(result.err));
    }

    // In a journal the destination is where a restore takes the file from. The crafted entry names
    // one outside the backup folder: it must be refused and its file left alone, while the two
    // real moves on either side are still restored.
    void restoreRefusesWhatLeadsOut()
    {
        const QByteArray backup = m_root + "/Sauvegarde";
        QVERIFY(MakeTree(m_root, {"Dehors/passwd"}));
        JournalEntry crafted;
        crafted.time = QDateTime::currentDateTime();
        crafted.action = JournalAction::Moved;
        crafted.source = m_base + "/Letters/intrus.doc";
        crafted.destination = m_root + "/Dehors/passwd";
        const QByteArray journal =
            writeJournal(handMovedJournal({"Images/IMG3.JPG", "Docs/DOC2.PDF"}, backup, {crafted}));
        QVERIFY(!journal.isEmpty());

        const Run result = run({"restore", journal});
        QCOMPARE(result.status, 4);
        QVERIFY2(result.err.contains(u"Ligne 3 refusée\u00A0: "_s + QFile::decodeName(m_root) +
                                     u"/Dehors/passwd (hors du dossier de sauvegarde)\n"_s),
                 qPrintable(result.err));
        QVERIFY2(result.out.contains(u"Restauration terminée\u00A0: 2 fichiers remis en place, un "
                                     "fichier ignoré."_s),
                 qPrintable(result.out));
        // MakeTree fills a file with its own relative path, so this text shows that the file was
        // neither moved nor changed.
        QCOMPARE(ReadTestFile(m_root + "/Dehors/passwd"), "Dehors/passwd"_ba);
        QVERIFY(!PathExists(m_base + "/Letters/intrus.doc"));
        QVERIFY(PathExists(m_base + "/Images/IMG3.JPG"));
        QVERIFY(PathExists(m_base + "/Docs/DOC2.PDF"));
    }

    // In the first two rows the owner is fine and the mode lets someone else write. In the third
    // the mode is strict and the owner alone causes the refusal.
    void restoreRefusesAJournalOthersMayWrite_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<uint>("owner");
        QTest::addColumn<QString>("hint");
        QTest::newRow("writable by others")
            << 0646 << 0u << u"(droits 0646)"_s + u", il pourrait donc faire déplacer"_s;
        QTest::newRow("writable by the group") << 0620 << 0u << u"«\u00A0chmod go-w "_s;
        QTest::newRow("owned by another user")
            << 0600 << 65534u << u"il appartient à «\u00A0nobody\u00A0»"_s;
    }
    void restoreRefusesAJournalOthersMayWrite()
    {
        QFETCH(int, mode);
        QFETCH(uint, owner);
        QFETCH(QString, hint);
        // An ordinary user cannot give files away, so the rows owned by user 0 are skipped for
        // that user as well.
        if (owner != ::geteuid() && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        const QByteArray journal =
            writeJournal(handMovedJournal({"Images/IMG3.JPG"}, m_root + "/Sauvegarde"));
        QVERIFY(!journal.isEmpty());
        QCOMPARE(::chmod(journal.constData(), mode_t(mode)), 0);
        QCOMPARE(::chown(journal.constData(), owner, owner), 0);
        // Taken after the mode and owner are set and the file is moved, so it is the exact state
        // that a refused restore has to leave.
        const Snapshot before = snapshotOf(m_root);

        const Run result = run({"restore", journal});
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.startsWith(u"ostrivanel-purge: Erreur : Journal «\u00A0"_s +
                                       QFile::decodeName(journal) + u"\u00A0» refusé\u00A0: "_s),
                 qPrintable(result.err));
        QVERIFY2(result.err.contains(hint), qPrintable(result.err));
        QVERIFY(result.out.isEmpty());
        // Nothing moved, and no journal of a restore was begun.
        QCOMPARE(snapshotOf(m_root), before);
    }

    void restoreOfAnEditedJournal()
    {
        // Saved again by a Windows editor, and one line damaged on the way.
        const QList<QByteArray> lines =
            handMovedJournal({"Images/IMG3.JPG", "Images/IMG4.JPG"}, m_root + "/Sauvegarde")
                .split('\n');
        // The header, two entries and the empty piece after the last newline make four.
        QCOMPARE(lines.size(), 4);
        const QByteArray text = "\xEF\xBB\xBF" + lines[0] + "\r\n" + lines[1] + "\r\n" +
                                lines[2].left(30) + "\r\n" + lines[2] + "\r\n";
        const QByteArray journal = writeJournal(text);

        const Run result = run({"restore", journal});
        // Both files came back, yet the status is 4, because the damaged line might have named
        // another one.
        QCOMPARE(result.status, 4);
        QVERIFY2(
            result.err.startsWith(u"ostrivanel-purge: Ligne 3 ignorée\u00A0: ligne illisible\n"_s),
            qPrintable(result.err));
        QVERIFY2(result.out.contains(u"Restauration terminée\u00A0: 2 fichiers remis en place, "
                                     "aucun fichier ignoré, une ligne illisible."_s),
                 qPrintable(result.out));
        QVERIFY(PathExists(m_base + "/Images/IMG3.JPG"));
        QVERIFY(PathExists(m_base + "/Images/IMG4.JPG"));
    }

    void restoreByAnotherUser()
    {
        // root's journal is trusted by every user; what that user may not
        // change is skipped and said.
        if (::geteuid() != 0)
            QSKIP("acting as another user needs root");
        const QByteArray backup = m_root + "/Sauvegarde";
        const QByteArray journal =
            writeJournal(handMovedJournal({"Images/IMG3.JPG", "Docs/DOC2.PDF"}, backup));
        QVERIFY(!journal.isEmpty());
        // Others may read the journal but not write it, and the next line lets them enter the test
        // folder. Without both, the run would fail before it came to the files.
        QCOMPARE(::chmod(journal.constData(), 0644), 0);
        QCOMPARE(::chmod(m_root.constData(), 0755), 0);
        QVERIFY(QDir().mkpath(QFile::decodeName(m_root + "/state")));
        // The other user needs a state folder of its own, since a restore writes its journal
        // there.
        QCOMPARE(::chown((m_root + "/state").constData(), 65534, 65534), 0);
        const Snapshot before = snapshotOf(m_root);

        // The empty input and environment stand for the defaults; the last argument switches to
        // the other user.
        const Run result = run({"restore", journal}, {}, {}, true);
        QCOMPARE(result.status, 4);
        QVERIFY2(result.err.contains(u"Ignoré\u00A0: "_s + QFile::decodeName(m_base) +
                                     u"/Images/IMG3.JPG (accès refusé)"_s),
                 qPrintable(result.err));
        QVERIFY(result.err.contains(u"/Docs/DOC2.PDF (accès refusé)"_s));
        QVERIFY(result.out.contains(u"2 fichiers ignorés."_s));
        // Only the restore's own journal is new.
        Snapshot after = snapshotOf(m_root);
        // keys() returns a list of its own, so removing entries inside the loop does not disturb
        // it. The folder "state/" stays in the comparison because it existed before the run.
        for (const QByteArray &entry : after.keys()) {
            if (entry.startsWith("state/") && entry != "state/")
                after.remove(entry);
        }
        QCOMPARE(after, before);
        QVERIFY(!onlyFile(journalFolder(), ".csv").isEmpty());
    }

    // Without a file the command answers with its usage and status 2. With one, either column may
    // come first, as the test does not fix their order.
    void dumpTableIsDispatched()
    {
        const Run missing = run({"dump-table"});
        QCOMPARE(missing.status, 2);
        QVERIFY(missing.err.contains(u"dump-table FICHIER.db"_s));
        const Run dump = run({"dump-table", m_base + "/VERSION.db"});
        QCOMPARE(dump.status, 0);
        QVERIFY2(dump.out.startsWith(u"VERSION,MODULE"_s) || dump.out.startsWith(u"MODULE"_s),
                 qPrintable(dump.out + dump.err));
    }

private:
    // Without a slash lastIndexOf gives -1, so the text is returned whole.
    static QByteArray ExtractName(const QByteArray &path)
    {
        return path.mid(path.lastIndexOf('/') + 1);
    }
};

// The tests use processes and files but no widgets, so a core application is enough and no display
// is needed.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_CommandLine.moc"
