/*
 * Runs the built purge program as a separate process on a generated practice base and judges it by
 * the files left on disk and the CSV it writes. The dry-run and purge tests take a digest of the
 * document folders, run the command and compare a second digest with the first, less the files
 * that the base's own specification lists as unreferenced. Journals and reports are reduced to
 * sets of base-relative names, so that they can be compared with that same list. A fresh base is
 * written before each test row, because a purge changes it.
 */
#include "ProgramRun.h"
#include "fixtures/RealisticBase.h"
#include "fixtures/TestFolders.h"
#include "fixtures/TmpfsMount.h"
#include "purge/journal/JournalEntry.h"
#include "purge/journal/JournalReader.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Program = QByteArrayLiteral(OSTRIVANEL_PROGRAM);
const QList<QByteArray> DocumentFolders = {"Letters", "Images", "Docs", "Imports"};

// Every document file of the base with a digest of its bytes.
TreeSnapshot DocumentsOf(const QByteArray &base)
{
    // Keys get the folder in front, as in Images/a.jpg, so that they have the same form as the
    // names in m_unreferenced and can be removed or looked up by them.
    TreeSnapshot all;
    for (const QByteArray &folder : DocumentFolders) {
        const TreeSnapshot part = SnapshotOf(base + '/' + folder);
        for (auto it = part.begin(); it != part.end(); ++it)
            all.insert(folder + '/' + it.key(), it.value());
    }
    return all;
}

// The files a journal or report names, relative to the base folder.
QSet<QByteArray> SourcesOf(const QByteArray &csv, const QByteArray &base, const QString &action)
{
    QSet<QByteArray> sources;
    for (const JournalEntry &entry : ReadJournal(csv)) {
        // Lines with another action are passed over, and the + 1 drops the slash too: with base
        // /t/Cabinet, /t/Cabinet/Images/a.jpg gives Images/a.jpg. The set forgets order and
        // repeats.
        if (entry.action == action && entry.source.startsWith(base + '/'))
            sources.insert(entry.source.mid(base.size() + 1));
    }
    return sources;
}

QByteArray JournalNamedIn(const QString &text)
{
    // The no-break space is named beside \s, which does not match it unless Unicode properties are
    // switched on. The path ends at the first white space, as \S+ cannot cross any. No match gives
    // an empty name.
    const QRegularExpressionMatch match =
        QRegularExpression(u"Journal[\\s\\x{00A0}]*:[\\s\\x{00A0}]*(\\S+\\.csv)"_s).match(text);
    return match.hasMatch() ? QFile::encodeName(match.captured(1)) : QByteArray();
}

} // namespace

// A practice's base after twenty years (letters by year and month, images,
// documents and imports with nested folders, rows from several
// workstations), purged through the real program: the dry run says exactly
// which files would go, the purge takes exactly those, and a restore puts
// every moved file back byte for byte.
class TestRealisticBase : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;
    QByteArray m_root;
    QByteArray m_base;
    RealisticBase m_spec = RealisticBaseSpec();
    QSet<QByteArray> m_unreferenced;

    ProgramRun run(QList<QByteArray> arguments)
    {
        return RunProgram(Program, arguments, ProgramEnvironment(m_root), m_root);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_unreferenced = QSet<QByteArray>(m_spec.unreferenced.begin(), m_spec.unreferenced.end());
        // A floor on the size, so that a specification that shrank cannot quietly turn this into a
        // test of a small base.
        QVERIFY(m_spec.spec.files.size() > 2500);
    }

    void init()
    {
        m_temp.renew();
        m_root = m_temp.nativePath();
        m_base = m_root + "/Cabinet";
        QVERIFY(QDir().mkpath(QFile::decodeName(m_root + "/home")));
        const QString error = WriteRealisticBase(m_base, m_spec);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanup() { m_temp.drop(); }

    void dryRunNamesExactlyWhatGoes()
    {
        const TreeSnapshot before = DocumentsOf(m_base);
        const QByteArray report = m_root + "/rapport.csv";
        const ProgramRun dry = run(
            {"purge", m_base, "--letters", "--images", "--docs", "--dry-run", "--report", report});

        QVERIFY2(dry.status == 0, qPrintable(dry.err));
        // Both sides are sets of base-relative names, so a file too many fails as surely as a file
        // too few.
        QCOMPARE(SourcesOf(report, m_base, u"à supprimer"_s), m_unreferenced);
        QCOMPARE(DocumentsOf(m_base), before);
    }

    void purgeTakesExactlyTheUnreferenced_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("otherFileSystem");
        QTest::newRow("delete") << false << false;
        QTest::newRow("move, then restore") << true << false;
        QTest::newRow("move to another file system, then restore") << true << true;
    }
    void purgeTakesExactlyTheUnreferenced()
    {
        QFETCH(bool, move);
        QFETCH(bool, otherFileSystem);
        const TreeSnapshot before = DocumentsOf(m_base);
        const QByteArray backup = m_root + "/Sauvegarde";
        std::unique_ptr<TmpfsMount> disk;
        if (otherFileSystem) {
            QVERIFY(QDir().mkpath(QFile::decodeName(backup)));
            // The mount point must exist before the mount. The function holds disk until it
            // returns, so the file system is still there for the restore.
            disk = std::make_unique<TmpfsMount>(backup, "256m");
            if (!disk->isMounted())
                QSKIP(disk->error().constData());
        }

        QList<QByteArray> arguments = {"purge", m_base, "--letters", "--images", "--docs", "--yes"};
        if (move)
            arguments << "--move" << backup;
        const ProgramRun purge = run(arguments);
        QVERIFY2(purge.status == 0, qPrintable(purge.err + purge.out));

        TreeSnapshot expected = before;
        // The count of 1 proves that the file was there before the purge, so the comparison below
        // cannot hold merely because it never existed.
        for (const QByteArray &gone : std::as_const(m_unreferenced))
            QVERIFY2(expected.remove(gone) == 1, gone.constData());
        QCOMPARE(DocumentsOf(m_base), expected);
        const QByteArray journal = JournalNamedIn(purge.out + purge.err);
        QVERIFY2(!journal.isEmpty(), qPrintable(purge.out + purge.err));
        QCOMPARE(SourcesOf(journal, m_base, move ? u"déplacé"_s : u"supprimé"_s), m_unreferenced);
        if (!move)
            return;
        // A moved file keeps its base-relative path under the backup folder, and its SHA-256 must
        // equal the digest taken before the purge.
        for (const QByteArray &gone : std::as_const(m_unreferenced))
            QCOMPARE(QCryptographicHash::hash(ReadTestFile(backup + '/' + gone),
                                              QCryptographicHash::Sha256),
                     before.value(gone));

        const ProgramRun restore = run({"restore", journal});
        QVERIFY2(restore.status == 0, qPrintable(restore.err + restore.out));
        QCOMPARE(DocumentsOf(m_base), before);
    }

    // A document folder that is a link is purged where it leads, and the
    // terminal and the journal say so; a link to a folder inside a document
    // folder is neither entered nor disposed of.
    void linksToFolders()
    {
        const QByteArray elsewhere = m_root + "/Images ailleurs";
        QVERIFY(::rename((m_base + "/Images").constData(), elsewhere.constData()) == 0);
        // A relative link is resolved from the folder that holds it, here Cabinet, so the ../
        // leads to the test's root, where the images now are. The message expected below names the
        // absolute folder all the same.
        QVERIFY(::symlink("../Images ailleurs", (m_base + "/Images").constData()) == 0);
        QVERIFY(MakeTree(m_root, {"Partagé/L1.doc", "Partagé/L999999.doc"}));
        QVERIFY(::symlink((m_root + "/Partagé").constData(),
                          (m_base + "/Letters/2010/Partagé").constData()) == 0);
        const TreeSnapshot shared = SnapshotOf(m_root + "/Partagé");

        const ProgramRun purge = run({"purge", m_base, "--letters", "--images", "--yes"});

        QVERIFY2(purge.status == 0, qPrintable(purge.err + purge.out));
        const QString said = u"Le dossier \u00ab\u00a0Images\u00a0\u00bb est un lien vers "
                             u"\u00ab\u00a0%1\u00a0\u00bb."_s.arg(QFile::decodeName(elsewhere));
        QVERIFY2(purge.err.contains(said), qPrintable(purge.err));
        const QByteArray journal = JournalNamedIn(purge.out + purge.err);
        QVERIFY(ReadTestFile(journal).contains(said.toUtf8()));
        QCOMPARE(SnapshotOf(m_root + "/Partagé"), shared);
        QVERIFY(PathExists(m_base + "/Letters/2010/Partagé"));
        for (const QByteArray &gone : std::as_const(m_unreferenced)) {
            // mid(6) drops Images but keeps the slash: Images/a.jpg becomes /a.jpg, ready to
            // follow elsewhere.
            if (gone.startsWith("Images/"))
                QVERIFY2(!PathExists(elsewhere + gone.mid(6)), gone.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestRealisticBase)
#include "tst_realisticbase.moc"
