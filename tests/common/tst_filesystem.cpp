/*
 * Exercises the path and file helpers on byte paths, with names in other cases, names that are not
 * UTF-8, and links. The tests that touch the disk build a small tree in a fresh temporary folder,
 * call one helper on it and compare the returned value; for ForceDirectories the whole tree is
 * compared too, so stray folders would show. The name-splitting tests work on strings alone, with
 * one function for native paths and another for Windows ones.
 */
#include "common/FileSystem.h"
#include "fixtures/FileTree.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestFileSystem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileExists_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("exists");

        QTest::newRow("file") << QByteArray("VORTANIX.VER") << true;
        QTest::newRow("folder") << QByteArray("Letters") << false;
        QTest::newRow("folder with separator") << QByteArray("Letters/") << false;
        QTest::newRow("missing") << QByteArray("absent.db") << false;
        // A path that goes through a plain file is a plain "no", not an error to report.
        QTest::newRow("below a file") << QByteArray("VORTANIX.VER/engine.cfg") << false;
        // The exact spelling counts here, which takes a file system that tells cases apart.
        // FindFileNoCase is the one that ignores case.
        QTest::newRow("other case") << QByteArray("vortanix.ver") << false;
        // The entry itself is looked at and links are not followed, so a link is a file whether it
        // leads to a folder or, as in the next row, nowhere.
        QTest::newRow("link to folder is a file") << QByteArray("Lien") << true;
        QTest::newRow("dangling link") << QByteArray("broken") << true;
        QTest::newRow("name not UTF-8") << QByteArray("d\xe9j\xe0.db") << true;
    }

    void fileExists()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, exists);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray root = NativePath(dir.path());
        QVERIFY(MakeTree(root, {"VORTANIX.VER", "Letters/", "Lien -> Letters", "broken -> absent",
                                "d\xe9j\xe0.db"}));
        QCOMPARE(FileExists(root + '/' + name), exists);
    }

    // Kept out of the table because each row there is placed below the root, so an empty name
    // would test the root folder instead.
    void fileExistsOfEmptyPath() { QVERIFY(!FileExists(QByteArray())); }

    void forceDirectories_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QList<QByteArray>>("tree");

        // The tree expected when nothing is created: for a folder that is already there as well as
        // for the two failures.
        const QList<QByteArray> before{"plain", "Save/"};
        QTest::newRow("existing") << QByteArray("Save") << true << before;
        QTest::newRow("existing with separator") << QByteArray("Save/") << true << before;
        // Save exists already, so one call has to create Letters, 2005 and 03, each inside the one
        // before.
        QTest::newRow("three new levels")
            << QByteArray("Save/Letters/2005/03/") << true
            << QList<QByteArray>{"Save/", "Save/Letters/", "Save/Letters/2005/",
                                 "Save/Letters/2005/03/", "plain"};
        // The empty part between two separators is passed over and does not make the call fail.
        QTest::newRow("doubled separators")
            << QByteArray("New//Images/") << true
            << QList<QByteArray>{"New/", "New/Images/", "Save/", "plain"};
        QTest::newRow("name not UTF-8")
            << QByteArray("\xe9t\xe9") << true << QList<QByteArray>{"Save/", "plain", "\xe9t\xe9/"};
        // Here a parent is a file, and in the next row the target itself is. In both the answer is
        // false, the file stays, and nothing new appears.
        QTest::newRow("below a file") << QByteArray("plain/Images/") << false << before;
        QTest::newRow("in place of a file") << QByteArray("plain") << false << before;
    }

    void forceDirectories()
    {
        QFETCH(QByteArray, folder);
        QFETCH(bool, result);
        QFETCH(QList<QByteArray>, tree);
        // The rows are not in byte order: "plain" is written before "Save/", though S is 0x53 and
        // p is 0x70.
        std::sort(tree.begin(), tree.end());

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray root = NativePath(dir.path());
        QVERIFY(MakeTree(root, {"plain", "Save/"}));
        QCOMPARE(ForceDirectories(root + '/' + folder), result);
        QCOMPARE(ListTree(root), tree);
    }

    // The root has no parent to create, but it exists, so the answer is true. An empty path names
    // no folder and gives false.
    void forceDirectoriesOfEmptyPathOrRoot()
    {
        QVERIFY(!ForceDirectories(QByteArray()));
        QVERIFY(ForceDirectories("/"));
    }

    // The cut falls just after the last "/", which stays with the folder part, so joining the two
    // parts gives the path back in each row.
    void extractParts_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("filePath");
        QTest::addColumn<QByteArray>("fileName");

        QTest::newRow("nested") << QByteArray("/base/Letters/2005/L1.doc")
                                << QByteArray("/base/Letters/2005/") << QByteArray("L1.doc");
        QTest::newRow("folder path")
            << QByteArray("/base/") << QByteArray("/base/") << QByteArray();
        QTest::newRow("bare name") << QByteArray("L1.doc") << QByteArray() << QByteArray("L1.doc");
        QTest::newRow("backslash is ordinary")
            << QByteArray("/base/a\\b.doc") << QByteArray("/base/") << QByteArray("a\\b.doc");
        QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
    }

    void extractParts()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, filePath);
        QFETCH(QByteArray, fileName);
        QCOMPARE(ExtractFilePath(path), filePath);
        QCOMPARE(ExtractFileName(path), fileName);
    }

    // A backslash, a slash and the colon of a drive all end the folder part, and the last of them
    // decides: "a/b\c.jpg" gives "c.jpg". A value that ends with a separator has no file name.
    void windowsFileName_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("name");

        QTest::newRow("Windows path") << u"C:\\Ostrivanel\\Letters\\L1.doc"_s << u"L1.doc"_s;
        QTest::newRow("slashes") << u"Letters/2005/L1.doc"_s << u"L1.doc"_s;
        QTest::newRow("mixed") << u"a/b\\c.jpg"_s << u"c.jpg"_s;
        QTest::newRow("drive only") << u"D:scan.jpg"_s << u"scan.jpg"_s;
        QTest::newRow("bare name")
            << u"Lettre \u00e9t\u00e9.doc"_s << u"Lettre \u00e9t\u00e9.doc"_s;
        QTest::newRow("ends with separator") << u"C:\\Docs\\"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void windowsFileName()
    {
        QFETCH(QString, value);
        QFETCH(QString, name);
        QCOMPARE(WindowsFileName(value), name);
    }

    void findFileNoCase_data()
    {
        QTest::addColumn<QList<QByteArray>>("tree");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("found");

        QTest::newRow("exact") << QList<QByteArray>{"VORTANIX.VER"} << QByteArray("VORTANIX.VER")
                               << QByteArray("VORTANIX.VER");
        QTest::newRow("other case") << QList<QByteArray>{"LETTERS.DB", "images.db"}
                                    << QByteArray("Letters.db") << QByteArray("LETTERS.DB");
        // An exact match is preferred even though "A.db" comes first in byte order.
        QTest::newRow("exact name wins") << QList<QByteArray>{"A.db", "a.DB", "a.db"}
                                         << QByteArray("a.db") << QByteArray("a.db");
        // With no exact match the choice must not depend on the order in which the folder is read:
        // "A.db" wins because A is 0x41 and a is 0x61.
        QTest::newRow("first in byte order otherwise")
            << QList<QByteArray>{"a.DB", "A.db"} << QByteArray("a.db") << QByteArray("A.db");
        // The literals are cut after the escapes because a hexadecimal escape takes in each hex
        // digit that follows, and the "c" of "cole" is one.
        QTest::newRow("UTF-8 letters") << QList<QByteArray>{"\xc3\x89"
                                                            "COLE.DB"}
                                       << QByteArray("\xc3\xa9"
                                                     "cole.db")
                                       << QByteArray("\xc3\x89"
                                                     "COLE.DB");
        QTest::newRow("name not UTF-8, exact")
            << QList<QByteArray>{"\xe9t\xe9.db"} << QByteArray("\xe9t\xe9.db")
            << QByteArray("\xe9t\xe9.db");
        // The e9 bytes have to be equal as they stand, while the ASCII letters around them are
        // still compared without case.
        QTest::newRow("name not UTF-8, ASCII case")
            << QList<QByteArray>{"\xe9T\xe9.DB"} << QByteArray("\xe9t\xe9.db")
            << QByteArray("\xe9T\xe9.DB");
        QTest::newRow("folder found too")
            << QList<QByteArray>{"LETTERS/"} << QByteArray("Letters") << QByteArray("LETTERS");
        QTest::newRow("missing") << QList<QByteArray>{"Letters.db"} << QByteArray("Images.db")
                                 << QByteArray();
        QTest::newRow("pattern characters are not wildcards")
            << QList<QByteArray>{"Letters.db"} << QByteArray("*.db") << QByteArray();
    }

    void findFileNoCase()
    {
        QFETCH(QList<QByteArray>, tree);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, found);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray root = NativePath(dir.path());
        QVERIFY(MakeTree(root, tree));
        // The path returned carries the name as it is on disk, not as it was asked for. An empty
        // result means not found.
        const QByteArray expected = found.isEmpty() ? QByteArray() : root + '/' + found;
        QCOMPARE(FindFileNoCase(root, name), expected);
        // A separator already at the end of the folder must not be doubled in the result.
        QCOMPARE(FindFileNoCase(root + '/', name), expected);
    }

    void findFileNoCaseInMissingFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QCOMPARE(FindFileNoCase(NativePath(dir.path()) + "/absent", "a.db"), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
