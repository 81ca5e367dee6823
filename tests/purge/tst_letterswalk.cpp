/*
 * Builds small Paradox bases in a temporary folder, runs the letters walk over them and checks
 * what is left on disk, what the walk returns and how many gauge steps it took. A test writes the
 * base first, then sets up a WalkRig, which holds the table, settings, gauge and disposal that the
 * walk works with. Most tests go through the helper walk(), and the others call PurgeFolderByTable
 * themselves to change the pattern, the phase or the disposal. Two arguments to the rig give a
 * walk that deletes, while adding true and a backup folder gives one that moves.
 */
#include "PurgeTestRig.h"
#include "fixtures/ParadoxWriter.h"
#include "purge/lookup/FileNameKey.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Keeps what a walk hands over, and lets the run's own disposal do the rest.
class HandedOver : public FileDisposal {
public:
    // The real disposal is held by reference and not owned, so it must outlive this object.
    explicit HandedOver(FileDisposal &real) : m_real(real) {}
    QList<bool> disposeOf(const QList<Candidate> &candidates,
                          const StillUnreferenced &stillUnreferenced) override
    {
        // Candidates are added to the list rather than replacing it, so a walk that hands files
        // over in several calls is still seen whole.
        files += candidates;
        // The real outcome goes back unchanged, because the walk's total has to reflect what
        // really went.
        return m_real.disposeOf(candidates, stillUnreferenced);
    }

    QList<Candidate> files;

private:
    FileDisposal &m_real;
};

} // namespace

// The letters walk over real Paradox bases: which letters a record protects,
// which files are looked up at all, and how often the gauge moves.
class TestLettersWalk : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;
    // Paths are kept as bytes, not QString, so that names which are not valid UTF-8 reach the disk
    // exactly as written.
    QByteArray m_base;
    QByteArray m_backup;

    int walk(WalkRig &rig) const
    {
        return rig.walks.PurgeFolderByTable(m_base + "Letters", "L*.*", u"Letters"_s, u"FileName"_s,
                                            u"courriers"_s);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row, so no row sees files
    // left by another. The base path ends with a slash and the backup path does not, which is why
    // later paths are built as m_base + "Letters" but m_backup + "/Letters".
    void init()
    {
        m_temp.renew();
        m_base = m_temp.nativePath() + "/Base/";
        m_backup = m_temp.nativePath() + "/Save";
    }
    void cleanup() { m_temp.drop(); }

    void lookups_data()
    {
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<Names>("files"); // below Letters
        QTest::addColumn<int>("result");
        // Counts lookups, not files: a file met twice adds two, and a file outside the pattern
        // adds none.
        QTest::addColumn<int>("steps");
        QTest::addColumn<Names>("remaining");

        QTest::newRow("record in another case")
            << QStringList{u"l100.DOC"_s} << Names{"L100.doc"} << 0 << 1 << Names{"L100.doc"};
        QTest::newRow("accented record in another case")
            << QStringList{u"lélise.doc"_s} << Names{"LÉLISE.doc"} << 0 << 1 << Names{"LÉLISE.doc"};
        QTest::newRow("no record")
            << QStringList{u"L100.doc"_s} << Names{"L101.doc"} << 1 << 1 << Names{};
        // None of these records may protect L102.doc: they are longer, shorter, or would match it
        // only if _ and % were taken as SQL wildcards.
        QTest::newRow("whole name only")
            << QStringList{u"L102.doc.bak"_s, u"XL102.doc"_s, u"L102"_s, u"L10_.doc"_s, u"L10%"_s}
            << Names{"L102.doc"} << 1 << 1 << Names{};
        // The subfolder Autres is entered although its name does not fit the pattern, yet neither
        // file starts with L, so there is no lookup and nothing goes.
        QTest::newRow("outside the pattern")
            << QStringList{u"x.doc"_s} << Names{"x.doc", "Autres/y.doc"} << 0 << 0
            << Names{"Autres/", "Autres/y.doc", "x.doc"};
        QTest::newRow("lower-case l looked up")
            << QStringList{u"L5.doc"_s} << Names{"l5.doc", "l6.doc"} << 1 << 2 << Names{"l5.doc"};
        QTest::newRow("name without a dot") << QStringList{} << Names{"L7"} << 1 << 1 << Names{};
        QTest::newRow("nested letters") << QStringList{} << Names{"2005/L10.doc", "2005/03/L11.doc"}
                                        << 2 << 2 << Names{"2005/", "2005/03/"};
        QTest::newRow("record protects wherever the letter lies")
            << QStringList{u"L9.doc"_s} << Names{"2005/03/L9.doc"} << 0 << 1
            << Names{"2005/", "2005/03/", "2005/03/L9.doc"};
        // The folder name Lot itself fits L*.*, so the walk enters it twice. The first pass looks
        // up three letters and disposes of two; the second looks up L3.doc again, giving 3 + 1 = 4
        // steps.
        QTest::newRow("Lot walked twice")
            << QStringList{u"L3.doc"_s} << Names{"Lot/L1.doc", "Lot/L2.doc", "Lot/L3.doc"} << 2 << 4
            << Names{"Lot/", "Lot/L3.doc"};
        // Each level that fits the pattern doubles the visits, so Lx is visited 2 x 2 = 4 times.
        // The first visit looks up two files and disposes of L9.doc, and the other three find
        // L8.doc alone: 2 + 3 = 5 steps.
        QTest::newRow("Lot within Lot walked four times")
            << QStringList{u"L8.doc"_s} << Names{"Lot/Lx/L8.doc", "Lot/Lx/L9.doc"} << 1 << 5
            << Names{"Lot/", "Lot/Lx/", "Lot/Lx/L8.doc"};
        QTest::newRow("hidden folder not walked")
            << QStringList{} << Names{".Archives/L50.doc", "L51.doc"} << 1 << 1
            << Names{".Archives/", ".Archives/L50.doc"};
        // Byte C9 is É in Windows-1252, so the first name reads as LÉTÉ.doc and the record
        // lété.doc protects it in spite of the case. Byte E9 is é, and LéX.doc has no record.
        QTest::newRow("name not UTF-8 read as Windows-1252")
            << QStringList{u"lété.doc"_s} << Names{"L\xc9T\xc9.doc", "L\xe9X.doc"} << 1 << 2
            << Names{"L\xc9T\xc9.doc"};
    }

    void lookups()
    {
        QFETCH(QStringList, records);
        QFETCH(Names, files);
        QFETCH(int, result);
        QFETCH(int, steps);
        QFETCH(Names, remaining);

        QCOMPARE(WriteDriverBase(Driver::Paradox, m_base, records, {}, Below("Letters", files)),
                 QString());
        WalkRig rig(Driver::Paradox, m_base);
        QCOMPARE(walk(rig), result);
        QCOMPARE(rig.progress.steps, steps);
        QVERIFY(rig.progress.eachStepPumped());
        // ListTree is compared with a sorted copy, so the rows may list their names in any order.
        QCOMPARE(ListTree(m_base + "Letters"), Sorted(remaining));
        // Each file was written with its own path below the base as its content, so this shows
        // that a kept file is untouched and not merely present. Entries ending with a slash are
        // folders and have no content to read.
        for (const QByteArray &kept : remaining) {
            if (!kept.endsWith('/'))
                QCOMPARE(ReadTestFile(m_base + "Letters/" + kept), "Letters/" + kept);
        }
        QCOMPARE(rig.table.TableName(), u"Letters"_s);
        QVERIFY(!rig.table.Active());
        // A walk that deletes must not create the backup folder.
        QVERIFY(!PathExists(m_backup));
    }

    // With a pattern that matches them, dot entries are still neither looked up
    // nor walked.
    void dotEntriesSkippedWhateverThePattern()
    {
        QCOMPARE(WriteDriverBase(Driver::Paradox, m_base, {}, {},
                                 {"Letters/.L1.doc", "Letters/.Lot/L2.doc", "Letters/L3.doc"}),
                 QString());
        WalkRig rig(Driver::Paradox, m_base);
        QCOMPARE(rig.walks.PurgeFolderByTable(m_base + "Letters", "*.*", u"Letters"_s,
                                              u"FileName"_s, u"courriers"_s),
                 1);
        QCOMPARE(rig.progress.steps, 1);
        // The extra parentheses keep the commas inside the braces from being read as macro
        // argument separators.
        QCOMPARE(ListTree(m_base + "Letters"), (Names{".L1.doc", ".Lot/", ".Lot/L2.doc"}));
    }

    // Each file that goes is handed over as the walk found it: its folder,
    // its name, the name it was looked up under, and the walk's phase.
    void candidatesCarryWhereTheyLieAndTheirPhase_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::newRow("letters") << u"courriers"_s;
        QTest::newRow("another phase's walk") << u"documents"_s;
    }
    void candidatesCarryWhereTheyLieAndTheirPhase()
    {
        QFETCH(QString, phase);
        QCOMPARE(WriteDriverBase(Driver::Paradox, m_base, {u"L1.doc"_s}, {},
                                 {"Letters/L1.doc", "Letters/L2.doc", "Letters/2005/03/L9.doc"}),
                 QString());
        WalkRig rig(Driver::Paradox, m_base);
        // The rig is declared first because this wrapper refers to its disposal, and the walks
        // below refer to both. Locals are destroyed in reverse order, so none of them outlives
        // what it uses.
        HandedOver handedOver(rig.disposal);
        PurgeWalks walks(rig.table, rig.query, rig.settings, rig.progress, rig.guard, handedOver);
        QCOMPARE(walks.PurgeFolderByTable(m_base + "Letters", "L*.*", u"Letters"_s, u"FileName"_s,
                                          phase),
                 2);
        const QList<Candidate> &files = handedOver.files;
        QCOMPARE(files.size(), 2);
        // The order matters here: the folder's own files come before those of its subfolders. The
        // folder is given with its closing slash, so path() can be checked as folder plus name.
        QCOMPARE(files[0].folder, m_base + "Letters/");
        QCOMPARE(files[0].name, "L2.doc"_ba);
        QCOMPARE(files[0].lookupName, LookupName("L2.doc"));
        QCOMPARE(files[1].folder, m_base + "Letters/2005/03/");
        QCOMPARE(files[1].name, "L9.doc"_ba);
        QCOMPARE(files[1].path(), m_base + "Letters/2005/03/L9.doc");
        for (const Candidate &file : files)
            QCOMPARE(file.phase, phase);
        QCOMPARE(ListTree(m_base + "Letters"), (Names{"2005/", "2005/03/", "L1.doc"}));
    }

    // A moved letter keeps its path below the base: Letters/2005/03/L9.doc lands under the same
    // folders in the backup. The source folders stay even when emptied.
    void moveMode()
    {
        QCOMPARE(
            WriteDriverBase(Driver::Paradox, m_base, {u"L100.doc"_s}, {},
                            {"Letters/L100.doc", "Letters/L101.doc", "Letters/2005/03/L9.doc"}),
            QString());
        WalkRig rig(Driver::Paradox, m_base, true, m_backup);
        QCOMPARE(walk(rig), 2);
        QCOMPARE(ListTree(m_base + "Letters"), (Names{"2005/", "2005/03/", "L100.doc"}));
        QCOMPARE(ListTree(m_backup), (Names{"Letters/", "Letters/2005/", "Letters/2005/03/",
                                            "Letters/2005/03/L9.doc", "Letters/L101.doc"}));
        QCOMPARE(ReadTestFile(m_backup + "/Letters/L101.doc"), "Letters/L101.doc");
        QCOMPARE(ReadTestFile(m_backup + "/Letters/2005/03/L9.doc"), "Letters/2005/03/L9.doc");
    }

    void moveRefusedByAnExistingTarget()
    {
        QCOMPARE(WriteDriverBase(Driver::Paradox, m_base, {}, {},
                                 {"Letters/L101.doc", "Letters/L102.doc", "Letters/L103.doc"}),
                 QString());
        QVERIFY(::mkdir(m_backup.constData(), 0755) == 0);
        QVERIFY(MakeTree(m_backup, {"Letters/"}));
        // The twin has a different content, so the checks below can tell a refused move from an
        // overwritten target. L102.doc is still looked up, hence three steps for two files gone.
        QVERIFY(WriteTestFile(m_backup + "/Letters/L102.doc", "left by an earlier run"));

        WalkRig rig(Driver::Paradox, m_base, true, m_backup);
        QCOMPARE(walk(rig), 2);
        QCOMPARE(rig.progress.steps, 3);
        QCOMPARE(ListTree(m_base + "Letters"), Names{"L102.doc"});
        QCOMPARE(ReadTestFile(m_base + "Letters/L102.doc"), "Letters/L102.doc");
        QCOMPARE(ListTree(m_backup),
                 (Names{"Letters/", "Letters/L101.doc", "Letters/L102.doc", "Letters/L103.doc"}));
        QCOMPARE(ReadTestFile(m_backup + "/Letters/L102.doc"), "left by an earlier run");
    }

    void noLetters_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("tableExists");
        QTest::newRow("missing folder") << false << true;
        QTest::newRow("empty folder") << true << true;
        QTest::newRow("missing folder, table missing") << false << false;
        QTest::newRow("empty folder, table missing") << true << false;
    }

    // The table is opened even when there is nothing to look up: a missing
    // table is an error all the same.
    void noLetters()
    {
        QFETCH(bool, folderExists);
        QFETCH(bool, tableExists);
        QCOMPARE(WriteDriverBase(Driver::Paradox, m_base, {u"L1.doc"_s}, {}, {"Images/IMG1.JPG"}),
                 QString());
        if (folderExists)
            QVERIFY(MakeTree(m_base, {"Letters/"}));
        // The base is written whole first and the table file is then taken away, so the missing
        // table is the only difference from the other rows.
        if (!tableExists)
            QVERIFY(QFile::remove(QFile::decodeName(m_base + "Letters.db")));

        WalkRig rig(Driver::Paradox, m_base);
        if (tableExists) {
            QCOMPARE(walk(rig), 0);
        } else {
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, walk(rig));
        }
        QCOMPARE(rig.progress.steps, 0);
        QVERIFY(rig.progress.events.isEmpty());
        QVERIFY(!rig.table.Active());
        // The table keeps the name it was given and ends up closed, even when the walk ends with
        // an exception.
        QCOMPARE(rig.table.TableName(), u"Letters"_s);
    }

    void tableWithoutFileNameField()
    {
        QCOMPARE(
            WriteDriverBase(Driver::Paradox, m_base, {}, {}, {"Letters/L1.doc", "Letters/L2.doc"}),
            QString());
        // Replaces the Letters table just written with one that has no FileName field. Its Nom
        // field does hold L1.doc, but the walk must not take the missing field to mean that no
        // record exists, as both letters would then go.
        QCOMPARE(WriteParadoxTable(
                     m_base + "Letters.db",
                     {ParadoxField::longInt(u"LetterID"_s), ParadoxField::alpha(u"Nom"_s, 64)},
                     {{1, u"L1.doc"_s}}),
                 QString());

        WalkRig rig(Driver::Paradox, m_base);
        QString message;
        try {
            walk(rig);
        } catch (const EDatabaseError &error) {
            message = error.message();
        }
        // If nothing is thrown the message stays empty and this check fails, so no separate check
        // for the exception is needed.
        QVERIFY2(message.contains(u"FileName"_s), qPrintable(message));
        // The first lookup ends the walk.
        QCOMPARE(rig.progress.steps, 1);
        QCOMPARE(ListTree(m_base + "Letters"), (Names{"L1.doc", "L2.doc"}));
    }
};

// Supplies a main() with a QCoreApplication and no GUI. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLettersWalk)
#include "tst_letterswalk.moc"
