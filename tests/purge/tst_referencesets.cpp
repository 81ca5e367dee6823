#include "PurgeTestRig.h"
#include "fixtures/ParadoxWriter.h"
#include "purge/PurgeRun.h"
#include "purge/lookup/ReferenceSet.h"

#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <ftw.h>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Letters and images rows and files that mix every case of the two walks.
struct MixedBase {
    QStringList letters;
    QStringList images;
    // Paths relative to the base, held as exact bytes because some of the names are not valid
    // UTF-8.
    Names files;
};

// Pairs a named file with a near twin that must not profit from the row: L_1.doc with LX1.doc,
// scan[1].pdf with scan1.pdf, 50%.jpg with 150%.jpg. A twin would survive if _, % or brackets were
// taken as wildcards, or if a match could begin in the middle of a name. Adding a row or a file
// here can change the totals checked in sameResultAsLiteralLookups().
MixedBase mixedBase()
{
    MixedBase base;
    base.letters = {
        u"l100.DOC"_s,   // another letter case
        u"L5.doc"_s,     // protects l5.doc
        u"L3.doc"_s,     // in Lot, which is walked twice
        u"L9.doc"_s,     // nested two levels down
        u"lélise.doc"_s, // accented letters in another case
        u"Léte.doc"_s,   // a decomposed file name: Paradox composes it, the server does not
        u"x.doc"_s,      // outside the pattern: never looked up
        u"DOC2.PDF"_s,   // a letters row does not protect a document
        u"L50%.doc"_s,   u"L[1].doc"_s,
        u"L_1.doc"_s, // does not protect LX1.doc
    };
    // The file name at the end of each value is what must match, whether it follows a backslash, a
    // slash or a drive colon, or stands alone as in 50%.jpg. Documents are looked up in this table
    // too, which is why rows for Docs and Imports appear among the images.
    base.images = {
        u"Images\\IMG1.JPG"_s,
        u"C:\\Base\\Images\\IMG2.JPG"_s,
        u"XIMG3.JPG"_s, // does not protect IMG3.JPG
        u"D:IMG8.JPG"_s,
        u"Images/IMG9.JPG"_s,
        u"C:\\Images\\IMG_0001.JPG"_s,
        u"50%.jpg"_s,
        u"img10.jpg"_s,
        u"Images\\émile.jpg"_s,
        u"Images\\été.jpg"_s, // names a file whose name is not UTF-8
        u"Docs\\DOC1.PDF"_s,
        u"Docs\\scan[1].pdf"_s,
        u"SCAN1.TIF"_s,
        u"\\\\serveur\\base\\Imports\\SCAN_4.TIF"_s,
    };
    // In Le\xcc\x81te.doc a plain e is followed by the UTF-8 bytes of a combining acute accent; a
    // lone \xe9 is é in Latin-1 and invalid as UTF-8. The files in .Archives and Images/Old, and
    // .hidden.jpg, have no row and must stay because the walks do not examine them.
    base.files = {
        "Letters/L100.doc",
        "Letters/L101.doc",
        "Letters/l5.doc",
        "Letters/x.doc",
        "Letters/LÉLISE.doc",
        "Letters/Le\xcc\x81te.doc",
        "Letters/L50%.doc",
        "Letters/L[1].doc",
        "Letters/L_1.doc",
        "Letters/LX1.doc",
        "Letters/Lot/L1.doc",
        "Letters/Lot/L2.doc",
        "Letters/Lot/L3.doc",
        "Letters/Lot/Lune/L4.doc",
        "Letters/2005/03/L9.doc",
        "Letters/2005/L10.doc",
        "Letters/.Archives/L50.doc",
        "Images/IMG1.JPG",
        "Images/img2.jpg",
        "Images/IMG3.JPG",
        "Images/IMG4.JPG",
        "Images/IMG8.JPG",
        "Images/IMG9.JPG",
        "Images/IMG_0001.JPG",
        "Images/IMGX0001.JPG",
        "Images/50%.jpg",
        "Images/150%.jpg",
        "Images/IMG10.JPG",
        "Images/ÉMILE.JPG",
        "Images/ÉMILIE.JPG",
        "Images/\xe9t\xe9.jpg",
        "Images/\xe9t\xe9X.jpg",
        "Images/.hidden.jpg",
        "Images/Old/IMG5.JPG",
        "Docs/DOC1.PDF",
        "Docs/DOC2.PDF",
        "Docs/scan[1].pdf",
        "Docs/scan1.pdf",
        "Imports/SCAN1.TIF",
        "Imports/SCAN2.TIF",
        "Imports/SCAN_4.TIF",
        "Imports/SCANX4.TIF",
    };
    return base;
}

// What one run leaves behind, copied out so that two runs can be compared after their rigs are
// gone.
struct RunResult {
    int total = 0;
    QStringList events;
    Names tree;
    Names backup;
};

// Runs all three phases with the given strategy. The rig's own walks are left unused: a second
// PurgeWalks is built over the same table, query, settings, progress, guard and disposal, so that
// only the lookup differs between two runs.
RunResult runAll(Driver driver, const QByteArray &base, bool move, const QByteArray &backup,
                 LookupStrategy strategy)
{
    WalkRig rig(driver, base, move, backup);
    PurgeWalks walks(rig.table, rig.query, rig.settings, rig.progress, rig.guard, rig.disposal,
                     strategy);
    PurgeChoices choices;
    choices.letters = choices.images = choices.docs = true;
    RunResult result;
    result.total = RunPurgePhases(choices, base, walks, rig.progress);
    result.events = rig.progress.events;
    result.tree = ListTree(base);
    result.backup = ListTree(backup);
    return result;
}

// The Paradox layout of the two tables, as the demo base writes them.
QString writeParadoxTable(const QByteArray &path, bool letters, const QStringList &values)
{
    // Ids count up from 1 and PatientID is a constant 100, so only the file name tells rows apart.
    QList<QVariantList> rows;
    int id = 1;
    for (const QString &value : values)
        rows.append({id++, 100, value});
    // Passes on the writer's error text, which callers compare with QString() to detect success.
    return WriteParadoxTable(path,
                             {ParadoxField::longInt(letters ? u"LetterID"_s : u"ImageID"_s),
                              ParadoxField::longInt(u"PatientID"_s),
                              ParadoxField::alpha(u"FileName"_s, letters ? 128 : 255)},
                             rows);
}

// Callback for nftw, whose signature dictates the unused parameters. A nonzero result stops the
// walk, so the first entry that cannot be removed ends it. std::remove takes a directory only when
// it is empty, so the walk needs FTW_DEPTH, which visits the contents before their folder;
// FTW_PHYS keeps it from following symbolic links out of the tree.
int removeEntry(const char *path, const struct stat *, int, FTW *)
{
    return std::remove(path) == 0 ? 0 : -1;
}

// Removes a tree by exact bytes: QTemporaryDir leaves names that are not UTF-8.
void removeTree(const QByteArray &root)
{
    ::nftw(root.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

// The walks as shipped look files up in a set of the table's keys: they must
// dispose of exactly what one request per file would, and never of a file
// that a row names by the time it would go.
class TestReferenceSets : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so what is registered there lasts through all the tests,
    // unlike m_temp.
    QTemporaryDir m_odbcFolder;
    PerTestFolder m_temp;
    QByteArray m_root;

    // Must be called before the other addColumn calls of a data function: rows stream their values
    // in column order, and the driver comes first.
    static void addDriverColumn() { QTest::addColumn<Driver>("driver"); }

private Q_SLOTS:
    // Qt Test calls this once before the test slots, so the drivers are registered by the time a
    // rig opens its first connection.
    void initTestCase() { RegisterStandInDrivers(m_odbcFolder); }

    void init()
    {
        m_temp.renew();
        m_root = m_temp.nativePath();
    }
    void cleanup()
    {
        removeTree(m_root);
        m_temp.drop();
    }

    void sameResultAsLiteralLookups_data()
    {
        addDriverColumn();
        QTest::addColumn<bool>("move");
        for (const Driver driver : AllDrivers()) {
            QTest::addRow("%s, delete", DriverName(driver)) << driver << false;
            QTest::addRow("%s, move", DriverName(driver)) << driver << true;
        }
    }

    void sameResultAsLiteralLookups()
    {
        QFETCH(Driver, driver);
        QFETCH(bool, move);
        const MixedBase mixed = mixedBase();
        RunResult results[2];
        // Index 0 is the set-based run and index 1 the literal one, in strategies, results and
        // folder names alike.
        const LookupStrategy strategies[2] = {LookupStrategy::ReferenceSets,
                                              LookupStrategy::Literal};
        for (int i = 0; i < 2; ++i) {
            // Each strategy gets its own base, because the first run removes or moves files and
            // would leave the second a different input. Names below the two folders are the same,
            // so the trees can be compared directly.
            const QByteArray folder = m_root + (i == 0 ? "/Sets" : "/Literal");
            const QByteArray base = folder + "/Base/";
            QCOMPARE(WriteDriverBase(driver, base, mixed.letters, mixed.images, mixed.files),
                     QString());
            results[i] = runAll(driver, base, move, folder + "/Save", strategies[i]);
        }
        const RunResult &sets = results[0];
        const RunResult &literal = results[1];

        QCOMPARE(sets.total, literal.total);
        // The whole sequence is compared, so the set may change how a file is looked up but not
        // what is reported or in which order.
        QCOMPARE(sets.events, literal.events);
        QCOMPARE(sets.tree, literal.tree);
        QCOMPARE(sets.backup, literal.backup);

        // And what both did is right.
        for (const char *kept :
             {"Letters/L100.doc",          "Letters/l5.doc",       "Letters/x.doc",
              "Letters/LÉLISE.doc",        "Letters/L50%.doc",     "Letters/L[1].doc",
              "Letters/L_1.doc",           "Letters/Lot/L3.doc",   "Letters/2005/03/L9.doc",
              "Letters/.Archives/L50.doc", "Images/IMG1.JPG",      "Images/img2.jpg",
              "Images/IMG_0001.JPG",       "Images/50%.jpg",       "Images/IMG10.JPG",
              "Images/ÉMILE.JPG",          "Images/\xe9t\xe9.jpg", "Images/.hidden.jpg",
              "Images/Old/IMG5.JPG",       "Docs/DOC1.PDF",        "Docs/scan[1].pdf",
              "Imports/SCAN_4.TIF"})
            QVERIFY2(sets.tree.contains(kept), kept);
        // No row names these files exactly, except DOC2.PDF, whose row is in the letters table and
        // does not count for documents.
        for (const char *gone :
             {"Letters/L101.doc", "Letters/LX1.doc", "Letters/Lot/L1.doc",
              "Letters/Lot/Lune/L4.doc", "Letters/2005/L10.doc", "Images/IMG3.JPG",
              "Images/IMGX0001.JPG", "Images/150%.jpg", "Images/ÉMILIE.JPG",
              "Images/\xe9t\xe9X.jpg", "Docs/DOC2.PDF", "Docs/scan1.pdf", "Imports/SCANX4.TIF"})
            QVERIFY2(!sets.tree.contains(gone), gone);
        // Paradox composes accented letters before comparing; the server does not.
        QCOMPARE(sets.tree.contains("Letters/Le\xcc\x81te.doc"), driver == Driver::Paradox);
        // The 16 are the 13 names listed as gone plus L2.doc, IMG4.JPG and SCAN2.TIF, which have
        // no row; IMG8.JPG, IMG9.JPG and SCAN1.TIF must therefore have stayed. With the other
        // drivers the decomposed Léte.doc goes too, which makes 17.
        QCOMPARE(sets.total, driver == Driver::Paradox ? 16 : 17);
        if (move)
            QVERIFY(sets.backup.contains("Letters/Lot/Lune/L4.doc"));
    }

    void rowAddedDuringTheWalkSavesTheFile_data()
    {
        addDriverColumn();
        QTest::addColumn<bool>("letters");
        QTest::addColumn<bool>("inPlace"); // Paradox: the file rewritten, not replaced
        QTest::addColumn<BatchLimits>("limits");
        QTest::addColumn<int>("disposed");
        // A batch closed at its first file is confirmed before the rows come:
        // that file goes. A batch still open when they come loses every file.
        const struct {
            const char *name;
            // Holds the number of files and then the time after which a batch closes. {1, 2000}
            // closes by count at the first file, {1000, 0} by time at once, and {1000, 60000}
            // reaches neither limit in a short walk over five files.
            BatchLimits limits;
            int disposed;
        } batches[] = {{"batch of one", {1, 2000}, 1},
                       {"batch closed by time", {1000, 0}, 1},
                       {"batch still open", {1000, 60000}, 0}};
        for (const Driver driver : AllDrivers()) {
            for (const bool letters : {true, false}) {
                const char *walk = letters ? "letters" : "images";
                for (const auto &batch : batches) {
                    // A Paradox table is a file, so a change can arrive as a replaced file or as
                    // new bytes in the old one. The other drivers insert rows through SQL and
                    // ignore inPlace.
                    if (driver == Driver::Paradox) {
                        QTest::addRow("%s, %s, file replaced, %s", DriverName(driver), walk,
                                      batch.name)
                            << driver << letters << false << batch.limits << batch.disposed;
                        QTest::addRow("%s, %s, file rewritten in place, %s", DriverName(driver),
                                      walk, batch.name)
                            << driver << letters << true << batch.limits << batch.disposed;
                    } else {
                        QTest::addRow("%s, %s, %s", DriverName(driver), walk, batch.name)
                            << driver << letters << false << batch.limits << batch.disposed;
                    }
                }
            }
        }
    }

    // The set is read before the first file; rows naming every file are added
    // right after it. A file goes only when its batch was confirmed before.
    void rowAddedDuringTheWalkSavesTheFile()
    {
        QFETCH(Driver, driver);
        QFETCH(bool, letters);
        QFETCH(bool, inPlace);
        QFETCH(BatchLimits, limits);
        QFETCH(int, disposed);
        const QByteArray base = m_root + "/Base/";
        const QByteArray folder = letters ? "Letters" : "Images";
        const Names names = letters
                                ? Names{"L1.doc", "L2.doc", "L3.doc", "L4.doc", "L5.doc"}
                                : Names{"IMG1.JPG", "IMG2.JPG", "IMG3.JPG", "IMG4.JPG", "IMG5.JPG"};
        Names files;
        // OTHER.DOC names none of the files. It heads the added rows as well, so the second
        // Paradox table holds six rows where the first held one.
        QStringList rows = {u"OTHER.DOC"_s};
        for (const QByteArray &name : names) {
            files.append(folder + '/' + name);
            // Image rows carry a full Windows path, so the images walk must still find the bare
            // file name at its end.
            rows.append(letters ? QString::fromLatin1(name)
                                : u"C:\\Base\\Images\\"_s + QString::fromLatin1(name));
        }
        QCOMPARE(WriteDriverBase(driver, base,
                                 letters ? QStringList{u"OTHER.DOC"_s} : QStringList{},
                                 letters ? QStringList{} : QStringList{u"OTHER.JPG"_s}, files),
                 QString());
        const QString table = letters ? u"Letters"_s : u"Images"_s;
        const QByteArray tableFile = base + table.toLatin1() + ".db";
        // Writes the Paradox table again with the layout and field widths that the action uses, so
        // that the later rewrite can come out at the same size.
        if (driver == Driver::Paradox)
            QCOMPARE(writeParadoxTable(tableFile, letters, {u"OTHER.DOC"_s}), QString());

        WalkRig rig(driver, base);
        ActingProgress progress;
        // This progress replaces the rig's own, so that the test can act in mid-walk. No strategy
        // is passed, which puts the default one under test.
        PurgeWalks walks(rig.table, rig.query, rig.settings, progress, rig.guard, rig.disposal);
        walks.setBatchLimits(limits);
        QString failure;
        // The walk pumps five times for five files. By the second pump the first file has been
        // looked up and, if its batch closed at once, confirmed. The rows added now name all five
        // files, so only that first file can still go, and the total is 1 or 0.
        progress.actAtPump = 2;
        // A QCOMPARE in here would leave only the lambda and let the walk go on, so errors are
        // carried out in failure and checked afterwards. The captured locals are held by reference
        // and outlive the walk.
        progress.action = [&] {
            if (driver != Driver::Paradox) {
                for (const QString &row : rows)
                    RunSql(*rig.database->connection(),
                           u"INSERT INTO %1 (FileName) VALUES ('%2')"_s.arg(table, row));
                return;
            }
            const QByteArray &path = tableFile;
            if (!inPlace) {
                failure = writeParadoxTable(path, letters, rows);
                return;
            }
            // Same file, same size: only its times tell the change.
            const QByteArray scratch = m_root + "/scratch.db";
            failure = writeParadoxTable(scratch, letters, rows);
            const QByteArray bytes = ReadTestFile(scratch);
            // A different size would give the change away without the times, and the row would no
            // longer test what its name says.
            if (bytes.size() != QFileInfo(QFile::decodeName(path)).size())
                failure = u"the rewritten table has another size"_s;
            QFile file(QFile::decodeName(path));
            // ReadWrite keeps the existing file and does not truncate it, so the bytes are
            // overwritten from the start. The QFile closes when the lambda ends, which flushes
            // them before the walk continues.
            if (!file.open(QIODevice::ReadWrite) || file.write(bytes) != bytes.size())
                failure = u"cannot rewrite the table"_s;
        };

        // Letters and images go through separate methods with their own lookups, so the same
        // scenario is played on both.
        const int total = letters ? walks.PurgeFolderByTable(base + folder, "L*.*", table,
                                                             u"FileName"_s, u"courriers"_s)
                                  : walks.PurgeFolderByQuery(base + folder, "*.*", table,
                                                             u"FileName"_s, u"images"_s);
        // Comes before the counts: if the table had not been changed as planned, they would say
        // nothing about the late rows.
        QCOMPARE(failure, QString());
        // Five pumps show that the walk went on past the change, so the files that remain were
        // spared and not merely unvisited.
        QCOMPARE(progress.pumps, 5);
        QCOMPARE(total, disposed);
        QCOMPARE(ListTree(base + folder).size(), 5 - disposed);
    }

    void missingFieldEndsTheWalkAtTheFirstFile_data()
    {
        addDriverColumn();
        QTest::addColumn<bool>("letters");
        for (const Driver driver : AllDrivers()) {
            QTest::addRow("%s, letters", DriverName(driver)) << driver << true;
            QTest::addRow("%s, images", DriverName(driver)) << driver << false;
        }
    }

    // As with one request per file: the first file's lookup raises the
    // database's error, with the same message.
    void missingFieldEndsTheWalkAtTheFirstFile()
    {
        QFETCH(Driver, driver);
        QFETCH(bool, letters);
        const QString table = letters ? u"Letters"_s : u"Images"_s;
        const QByteArray folder = letters ? "Letters" : "Images";
        // Filled only in the catch below. A walk that raises no EDatabaseError leaves its entry
        // empty, and the checks after the loop then fail.
        QString messages[2];
        int steps[2] = {};
        const LookupStrategy strategies[2] = {LookupStrategy::ReferenceSets,
                                              LookupStrategy::Literal};
        for (int i = 0; i < 2; ++i) {
            const QByteArray base = m_root + (i == 0 ? "/Sets/" : "/Literal/");
            QCOMPARE(
                WriteDriverBase(driver, base, {}, {}, {folder + "/L1.doc", folder + "/L2.doc"}),
                QString());
            if (driver == Driver::Paradox) {
                // Swaps in a table that is well formed but has Nom where the walks expect
                // FileName, so it is the field and not the table that is missing.
                QCOMPARE(WriteParadoxTable(
                             base + table.toLatin1() + ".db",
                             {ParadoxField::longInt(u"ID"_s), ParadoxField::alpha(u"Nom"_s, 64)},
                             {{1, u"L1.doc"_s}}),
                         QString());
            }
            WalkRig rig(driver, base);
            // These tables are replaced through the rig's connection, so the rig must exist first,
            // whereas the Paradox file is swapped before the rig opens the base.
            if (driver != Driver::Paradox) {
                RunSql(*rig.database->connection(), u"DROP TABLE %1"_s.arg(table));
                RunSql(*rig.database->connection(),
                       u"CREATE TABLE %1 (ID INTEGER, Nom VARCHAR(64))"_s.arg(table));
            }
            PurgeWalks walks(rig.table, rig.query, rig.settings, rig.progress, rig.guard,
                             rig.disposal, strategies[i]);
            try {
                if (letters)
                    walks.PurgeFolderByTable(base + folder, "L*.*", table, u"FileName"_s,
                                             u"courriers"_s);
                else
                    walks.PurgeFolderByQuery(base + folder, "*.*", table, u"FileName"_s,
                                             u"images"_s);
            } catch (const EDatabaseError &error) {
                messages[i] = error.message();
            }
            // Read after the exception: one step means that the walk reached the first file and
            // not the second. The tree check then shows that neither was disposed of.
            steps[i] = rig.progress.steps;
            QCOMPARE(ListTree(base + folder), (Names{"L1.doc", "L2.doc"}));
        }
        QVERIFY2(messages[0].contains(u"FileName"_s), qPrintable(messages[0]));
        // The two bases lie in different folders, so equal messages also mean that the text does
        // not depend on where the base is.
        QCOMPARE(messages[0], messages[1]);
        QCOMPARE(steps[0], 1);
        QCOMPARE(steps[1], 1);
    }

    void nothingToLookUp_data()
    {
        addDriverColumn();
        for (const Driver driver : AllDrivers())
            QTest::newRow(DriverName(driver)) << driver;
    }

    // The set is read at the first file: an empty images folder over a
    // missing table is no error, as it never was; the letters table is
    // opened at the start of its walk all the same.
    void nothingToLookUp()
    {
        QFETCH(Driver, driver);
        const QByteArray base = m_root + "/Base/";
        // A name that ends in a slash makes an empty folder, so both walks have a place to start
        // but no file to look up.
        QCOMPARE(WriteDriverBase(driver, base, {}, {}, {"Images/", "Letters/"}), QString());
        if (driver == Driver::Paradox) {
            QVERIFY(QFile::remove(QFile::decodeName(base + "Images.db")));
            QVERIFY(QFile::remove(QFile::decodeName(base + "Letters.db")));
        }
        WalkRig rig(driver, base);
        if (driver != Driver::Paradox) {
            RunSql(*rig.database->connection(), u"DROP TABLE Images"_s);
            RunSql(*rig.database->connection(), u"DROP TABLE Letters"_s);
        }
        QCOMPARE(rig.walks.PurgeFolderByQuery(base + "Images", "*.*", u"Images"_s, u"FileName"_s,
                                              u"images"_s),
                 0);
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError, rig.walks.PurgeFolderByTable(base + "Letters", "L*.*", u"Letters"_s,
                                                         u"FileName"_s, u"courriers"_s));
        // Neither walk came to a file, so the letters error arose before any lookup.
        QCOMPARE(rig.progress.steps, 0);
    }

    // Thousands of names that differ by a letter, a digit or their case:
    // every referenced one stays, every other one goes.
    void manyNamesTellApart()
    {
        const QByteArray base = m_root + "/Base/";
        QStringList rows;
        Names files;
        Names kept;
        // The remainders of i shape each name: 3 sets the case of the prefix, 5 the extension, 2
        // whether a row names the file and 4 whether that row is a path with the name in capitals.
        // For i = 12, img12.JPG is named by C:\Base\Images\IMG12.JPG and stays only if case is
        // ignored; for i = 15, img15.jpeg has no row and goes.
        for (int i = 0; i < 3000; ++i) {
            const QByteArray name = (i % 3 == 0 ? "img" : "IMG") + QByteArray::number(i) +
                                    (i % 5 == 0 ? ".jpeg" : ".JPG");
            files.append("Images/" + name);
            if (i % 2 == 0) {
                kept.append(name);
                const QString row = QString::fromLatin1(name);
                rows.append(i % 4 == 0 ? u"C:\\Base\\Images\\"_s + row.toUpper() : row);
            }
        }
        QCOMPARE(WriteDriverBase(Driver::Paradox, base, {}, rows, files), QString());
        WalkRig rig(Driver::Paradox, base);
        QCOMPARE(rig.walks.PurgeFolderByQuery(base + "Images", "*.*", u"Images"_s, u"FileName"_s,
                                              u"images"_s),
                 1500);
        // The names were collected in numeric order, but the comparison depends on order and
        // sorted bytes put IMG10.JPG before IMG2.JPG. The 1500 kept are the even numbers, the 1500
        // gone the odd ones.
        std::sort(kept.begin(), kept.end());
        QCOMPARE(ListTree(base + "Images"), kept);
    }

    void setHoldsEveryKey()
    {
        ReferenceSet set;
        for (int i = 0; i < 200000; ++i)
            set.insert(u"KEY%1.JPG"_s.arg(i));
        // This key is already in the set, so the size checked below must stay at 200000: a
        // duplicate counts once.
        set.insert(u"KEY0.JPG"_s);
        // Lookups follow seal(), which comes after the last insert; the same order is kept after
        // clear() below.
        set.seal();
        QCOMPARE(set.size(), 200000);
        for (int i = 0; i < 200000; ++i)
            QVERIFY(set.contains(u"KEY%1.JPG"_s.arg(i)));
        // Two absent keys are tried for each i: the lower-case form, which shows that the set
        // itself distinguishes case, and a negative number, from KEY-1.JPG for i = 0 to
        // KEY-20000.JPG. A false hit would keep a file that no row names, while a miss in the loop
        // above would dispose of a referenced one.
        int strays = 0;
        for (int i = 0; i < 20000; ++i)
            strays +=
                set.contains(u"key%1.JPG"_s.arg(i)) || set.contains(u"KEY%1.JPG"_s.arg(-i - 1));
        QCOMPARE(strays, 0);
        QVERIFY(!set.contains(u""_s));
        // The set can be reused: cleared and sealed again, it no longer finds a key that it held
        // before.
        set.clear();
        set.seal();
        QVERIFY(!set.contains(u"KEY0.JPG"_s));
    }
};

QTEST_GUILESS_MAIN(TestReferenceSets)
#include "tst_referencesets.moc"
