/*
 * Runs the folder walk over small bases written afresh for each data row, and checks which files
 * stay, what count comes back, how many progress steps were made and what the query object is left
 * holding. The expected outcomes are the same whichever driver the base is written for, so the
 * data functions cross their cases with the driver list. The drivers must be registered before a
 * row opens a base. The last test touches no base: it holds the pattern built for the wider query
 * against a deliberately harsh LIKE matcher written here.
 */
#include "PurgeTestRig.h"
#include "purge/lookup/FileNameKey.h"
#include "purge/lookup/QueryLookup.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Compared as the sole line of the query's SQL after a walk, so a change of spacing or letter case
// in the text the walk builds has to be repeated here.
const QString kImagesQuery = u"Select * from Images where FileName like :filename"_s;

// A strict LIKE: letter case heeded, "_" one UTF-16 unit, "%" any run, and
// "[...]" a set of characters (with "^" for its complement) as SQL Server reads it.
bool strictLike(QStringView text, QStringView pattern)
{
    // Ends the recursion: a used-up pattern matches only used-up text. It also has to come before
    // front(), which needs a non-empty view.
    if (pattern.isEmpty())
        return text.isEmpty();
    const QChar head = pattern.front();
    if (head == u'%') {
        // Tries each length the run could have, the whole text included, so "%" also matches
        // nothing and a trailing "%" matches whatever is left. For "ab" against "%b", skip 0
        // compares "ab" with "b" and fails, then skip 1 compares "b" with "b" and succeeds.
        for (qsizetype skip = 0; skip <= text.size(); ++skip) {
            if (strictLike(text.mid(skip), pattern.mid(1)))
                return true;
        }
        return false;
    }
    // Tested after "%", which may match empty text; everything below consumes one unit and calls
    // text.front().
    if (text.isEmpty())
        return false;
    // A "[" with no closing bracket falls through to the last line and is compared as an ordinary
    // character.
    if (head == u'[') {
        const qsizetype close = pattern.indexOf(u']', 1);
        if (close > 0) {
            QStringView set = pattern.mid(1, close - 1);
            const bool negated = set.startsWith(u'^');
            if (negated)
                set = set.mid(1);
            // Membership must differ from the negation. With "[^a]" the set is "a" and negated is
            // true, so "b" passes (false != true) and "a" fails. A hyphen has no special meaning
            // here: "a-c" is a set of three characters.
            return (set.contains(text.front()) != negated) &&
                   strictLike(text.mid(1), pattern.mid(close + 1));
        }
    }
    // Since "_" takes one UTF-16 unit, a character stored as a surrogate pair, such as an emoji,
    // needs two of them.
    return (head == u'_' || head == text.front()) && strictLike(text.mid(1), pattern.mid(1));
}

} // namespace

// The images and documents walk on Paradox and on the SQLite3 ODBC stand-in:
// which rows protect a file, whatever the database's LIKE makes of its name.
class TestImagesWalk : public QObject {
    Q_OBJECT

private:
    // Made once for the whole test object, unlike m_temp, because the drivers are registered
    // against it a single time.
    QTemporaryDir m_odbcFolder;
    PerTestFolder m_temp;
    // Ends with a slash, so tests append folder and table names directly.
    QByteArray m_base;

    // Has to be called before other columns are added, because the rows stream the driver first.
    // Being outside the slots section, it is not run as a test.
    static void addDriverColumn() { QTest::addColumn<Driver>("driver"); }

private Q_SLOTS:
    // Qt Test calls this once, ahead of the other slots, so the drivers exist by the time a row
    // opens its base.
    void initTestCase() { RegisterStandInDrivers(m_odbcFolder); }

    void init()
    {
        // Qt Test calls init before each data row, so no row sees files left by another. The path
        // is read after the renewal because it belongs to the new folder.
        m_temp.renew();
        m_base = m_temp.nativePath() + "/Base/";
    }
    void cleanup() { m_temp.drop(); }

    void lookups_data()
    {
        addDriverColumn();
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<QStringList>("letters");
        QTest::addColumn<Names>("files"); // below folder
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("steps");
        QTest::addColumn<Names>("remaining");

        // The result counts the files that went, while steps counts those examined, kept or not:
        // with three files of which two are named by rows, they are 1 and 3. In remaining, an
        // entry ending in "/" is a folder.
        struct Case {
            const char *tag;
            QByteArray folder;
            QStringList images;
            QStringList letters;
            Names files;
            int result;
            int steps;
            Names remaining;
        };
        // Rows that a LIKE could return without naming the file matter most here: "IMGX0001.JPG"
        // fits the pattern "IMG_0001.JPG" and "XIMG3.JPG" ends with "IMG3.JPG", yet neither may
        // protect that file. In the names that are not UTF-8, a character following "\xe9" must
        // not be a hex digit, or it would become part of the escape.
        const QList<Case> cases = {
            {"Windows paths protect",
             "Images",
             {u"Images\\IMG1.JPG"_s, u"C:\\Base\\Images\\IMG2.JPG"_s},
             {},
             {"IMG1.JPG", "img2.jpg"},
             0,
             2,
             {"IMG1.JPG", "img2.jpg"}},
            {"drive and slash separators protect",
             "Images",
             {u"D:IMG8.JPG"_s, u"Images/IMG9.JPG"_s},
             {},
             {"IMG8.JPG", "IMG9.JPG"},
             0,
             2,
             {"IMG8.JPG", "IMG9.JPG"}},
            {"a row merely ending with the name",
             "Images",
             {u"XIMG3.JPG"_s, u"Images\\XIMG3.JPG"_s, u"IMG3.JPG.bak"_s},
             {},
             {"IMG3.JPG"},
             1,
             1,
             {}},
            {"no row", "Images", {}, {}, {"IMG4.JPG"}, 1, 1, {}},
            {"subfolders never examined",
             "Images",
             {},
             {},
             {"Old/IMG5.JPG", "Old/2004/IMG6.JPG", "IMG7.JPG"},
             1,
             1,
             {"Old/", "Old/2004/", "Old/2004/IMG6.JPG", "Old/IMG5.JPG"}},
            {"dot files skipped", "Images", {}, {}, {".IMG7.JPG"}, 0, 0, {".IMG7.JPG"}},
            {"Docs looked up in the images table",
             "Docs",
             {u"Docs\\DOC1.PDF"_s},
             {u"DOC2.PDF"_s, u"Docs\\DOC2.PDF"_s},
             {"DOC1.PDF", "DOC2.PDF"},
             1,
             2,
             {"DOC1.PDF"}},
            {"Imports looked up in the images table",
             "Imports",
             {u"SCAN1.TIF"_s, u"\\\\serveur\\base\\Imports\\SCAN_4.TIF"_s},
             {u"SCAN2.TIF"_s},
             {"SCAN1.TIF", "SCAN2.TIF", "SCAN_4.TIF"},
             1,
             3,
             {"SCAN1.TIF", "SCAN_4.TIF"}},
            {"LIKE characters named by a row",
             "Images",
             {u"C:\\Images\\IMG_0001.JPG"_s, u"50%.jpg"_s, u"Docs\\scan[1].pdf"_s, u"img10.jpg"_s,
              u"x\\[^a]_%.png"_s},
             {},
             {"IMG_0001.JPG", "50%.jpg", "scan[1].pdf", "IMG10.JPG", "[^a]_%.png"},
             0,
             5,
             {"50%.jpg", "IMG10.JPG", "IMG_0001.JPG", "[^a]_%.png", "scan[1].pdf"}},
            {"LIKE characters named by no row",
             "Images",
             {u"IMGX0001.JPG"_s, u"50abc.jpg"_s, u"150%.jpg"_s, u"scan1.pdf"_s,
              u"scan[1].pdf.old"_s, u"img10.jpg.bak"_s, u"XIMG10.JPG"_s, u"[^a]x%.png"_s},
             {},
             {"IMG_0001.JPG", "50%.jpg", "scan[1].pdf", "IMG10.JPG", "[^a]_%.png"},
             5,
             5,
             {}},
            {"accented letters in another case",
             "Images",
             {u"Images\\émile.jpg"_s},
             {},
             {"ÉMILE.JPG", "ÉMILIE.JPG"},
             1,
             2,
             {"ÉMILE.JPG"}},
            {"name not UTF-8 read as Windows-1252",
             "Images",
             {u"Images\\été.jpg"_s},
             {},
             {"\xe9t\xe9.jpg", "\xe9t\xe9X.jpg"},
             1,
             2,
             {"\xe9t\xe9.jpg"}},
        };
        for (const Driver driver : AllDrivers()) {
            // The values must be streamed in the order the columns were added above.
            for (const Case &c : cases)
                QTest::addRow("%s: %s", DriverName(driver), c.tag)
                    << driver << c.folder << c.images << c.letters << c.files << c.result << c.steps
                    << c.remaining;
        }
    }

    void lookups()
    {
        QFETCH(Driver, driver);
        QFETCH(QByteArray, folder);
        QFETCH(QStringList, images);
        QFETCH(QStringList, letters);
        QFETCH(Names, files);
        QFETCH(int, result);
        QFETCH(int, steps);
        QFETCH(Names, remaining);

        // Letters come before images here, the reverse of the column order; both are string lists,
        // so a swap would still compile.
        QCOMPARE(WriteDriverBase(driver, m_base, letters, images, Below(folder, files)), QString());
        WalkRig rig(driver, m_base);
        // Only the folder varies: Docs and Imports are also checked against the images table,
        // which is why a letters row naming DOC2.PDF does not keep it.
        QCOMPARE(rig.walks.PurgeFolderByQuery(m_base + folder, "*.*", u"Images"_s, u"FileName"_s,
                                              u"images"_s),
                 result);
        QCOMPARE(rig.progress.steps, steps);
        QVERIFY(rig.progress.eachStepPumped());
        QCOMPARE(ListTree(m_base + folder), Sorted(remaining));
        // The test files hold their own path relative to the base, so a kept file that was
        // overwritten or exchanged with another would show up here. Folders have no content to
        // read.
        for (const QByteArray &kept : remaining) {
            if (!kept.endsWith('/'))
                QCOMPARE(ReadTestFile(m_base + folder + '/' + kept), folder + '/' + kept);
        }
        // The query must end up closed and holding this one line, however many files were looked
        // up.
        QCOMPARE(rig.query.SQL(), QStringList{kImagesQuery});
        QVERIFY(!rig.query.Active());
    }

    void moveMode_data()
    {
        addDriverColumn();
        for (const Driver driver : AllDrivers())
            QTest::newRow(DriverName(driver)) << driver;
    }

    // A move refused because the target exists keeps the file and the walk goes on.
    void moveMode()
    {
        QFETCH(Driver, driver);
        QCOMPARE(WriteDriverBase(
                     driver, m_base, {}, {u"IMG1.JPG"_s},
                     {"Images/IMG1.JPG", "Images/IMG2.JPG", "Images/IMG3.JPG", "Images/IMG4.JPG"}),
                 QString());
        // The backup sits beside the base, not inside it, so it cannot show up in the listing of
        // the walked folder.
        const QByteArray backup = m_temp.nativePath() + "/Save";
        QVERIFY(::mkdir(backup.constData(), 0755) == 0);
        QVERIFY(MakeTree(backup, {"Images/"}));
        // Occupies the target of IMG3.JPG. Of the four files, IMG1 is kept by its row and IMG3 by
        // this obstacle, which leaves a result of 2 with 4 steps.
        QVERIFY(WriteTestFile(backup + "/Images/IMG3.JPG", "left by an earlier run"));

        WalkRig rig(driver, m_base, true, backup);
        QCOMPARE(rig.walks.PurgeFolderByQuery(m_base + "Images", "*.*", u"Images"_s, u"FileName"_s,
                                              u"images"_s),
                 2);
        QCOMPARE(rig.progress.steps, 4);
        QCOMPARE(ListTree(m_base + "Images"), (Names{"IMG1.JPG", "IMG3.JPG"}));
        QCOMPARE(ListTree(backup),
                 (Names{"Images/", "Images/IMG2.JPG", "Images/IMG3.JPG", "Images/IMG4.JPG"}));
        QCOMPARE(ReadTestFile(backup + "/Images/IMG2.JPG"), "Images/IMG2.JPG");
        // The content, not just the presence, shows that the refused move did not overwrite the
        // earlier file.
        QCOMPARE(ReadTestFile(backup + "/Images/IMG3.JPG"), "left by an earlier run");
    }

    void noFiles_data()
    {
        addDriverColumn();
        QTest::addColumn<bool>("folderExists");
        for (const Driver driver : AllDrivers()) {
            QTest::addRow("%s: missing folder", DriverName(driver)) << driver << false;
            QTest::addRow("%s: empty folder", DriverName(driver)) << driver << true;
        }
    }

    void noFiles()
    {
        QFETCH(Driver, driver);
        QFETCH(bool, folderExists);
        // An entry with a trailing slash creates an empty folder; an empty list leaves Images out
        // altogether. Both must give 0 and no progress event.
        QCOMPARE(WriteDriverBase(driver, m_base, {}, {u"IMG1.JPG"_s},
                                 folderExists ? Names{"Images/"} : Names{}),
                 QString());
        WalkRig rig(driver, m_base);
        // A leftover line, so that the comparison below proves the walk replaces the query's text
        // even when there is no file to look up.
        rig.query.SQL().append(u"Select * from Letters"_s);
        QCOMPARE(rig.walks.PurgeFolderByQuery(m_base + "Images", "*.*", u"Images"_s, u"FileName"_s,
                                              u"images"_s),
                 0);
        QVERIFY(rig.progress.events.isEmpty());
        QCOMPARE(rig.query.SQL(), QStringList{kImagesQuery});
        QVERIFY(!rig.query.Active());
    }

    // Borrows the rows of the move test, one per driver, as the driver is the only column needed.
    void missingImagesTable_data() { moveMode_data(); }

    void missingImagesTable()
    {
        QFETCH(Driver, driver);
        QCOMPARE(WriteDriverBase(driver, m_base, {}, {}, {"Images/IMG1.JPG", "Images/IMG2.JPG"}),
                 QString());
        // On Paradox the table is a file and is deleted before the rig is built. On the other
        // drivers it is dropped through the rig's own connection, so that has to wait until the
        // rig exists.
        if (driver == Driver::Paradox)
            QVERIFY(QFile::remove(QFile::decodeName(m_base + "Images.db")));
        WalkRig rig(driver, m_base);
        if (driver != Driver::Paradox)
            RunSql(*rig.database->connection(), u"DROP TABLE Images"_s);

        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 rig.walks.PurgeFolderByQuery(m_base + "Images", "*.*", u"Images"_s,
                                                              u"FileName"_s, u"images"_s));
        // The first file's query ends the walk.
        QCOMPARE(rig.progress.steps, 1);
        QCOMPARE(ListTree(m_base + "Images"), (Names{"IMG1.JPG", "IMG2.JPG"}));
    }

    // The second, wider query must return every row whose file-name part is
    // the name, whatever the LIKE makes of case, "_", "%", "[" or "^".
    void widePatternReturnsEveryNamingRow_data()
    {
        QTest::addColumn<QString>("name");
        const QStringList names = {u"IMG_0001.JPG"_s, u"50%.jpg"_s,        u"scan[1].pdf"_s,
                                   u"[^a]_%.png"_s,   u"it's \"x\".doc"_s, u"back\\slash.doc"_s,
                                   u"été.jpg"_s,      u"emoji😀x.jpg"_s,    u"1234.tif"_s};
        for (const QString &name : names)
            QTest::newRow(name.toUtf8().constData()) << name;
    }

    void widePatternReturnsEveryNamingRow()
    {
        QFETCH(QString, name);
        // The leading "%" lets a folder or drive precede the name, as in the last of the rows
        // below.
        const QString pattern = u"%"_s + QueryLookup::WidePattern(name);
        // The name as another program may have stored it: a to z upper-cased.
        QString upper = name;
        // Changes ASCII letters alone, where toUpper() would also change accented ones: "été.jpg"
        // becomes "éTé.JPG".
        for (QChar &c : upper) {
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - (u'a' - u'A'));
        }
        // The matcher heeds case, so the pattern itself has to allow for all these spellings. The
        // shortened name checked afterwards, "1234.t" for "1234.tif", guards against a pattern so
        // loose that it matches anything.
        const QStringList rows = {name, upper, name.toLower(), u"C:\\Base\\Images\\"_s + upper};
        for (const QString &row : rows)
            QVERIFY2(strictLike(row, pattern), qPrintable(row + u" / "_s + pattern));
        // Narrow enough to be of use: a shorter value is not returned.
        QVERIFY(!strictLike(name.left(name.size() - 2), pattern));
    }
};

// Supplies a main() without a GUI application. The moc output is included after it because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestImagesWalk)
#include "tst_imageswalk.moc"
