/*
 * Checks three small path and file helpers, AddBackslash, CountFiles and DeleteIfExists, against
 * tables of cases. For the last two, each row builds a real tree with MakeTree in a temporary
 * folder of its own, calls the helper and compares the count or the listing left behind. Names are
 * handled as raw bytes throughout, so some rows use names that are not valid UTF-8. The trees and
 * the expected listings share the notation of MakeTree and ListTree.
 */
#include "common/Common.h"
#include "fixtures/FileTree.h"

#include <QTemporaryDir>
#include <QTest>

class TestCommon : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The separator added is "/", and it is added unless the path is empty or already ends with
    // one.
    void addBackslash_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("empty") << QByteArray("") << QByteArray("");
        QTest::newRow("ends with separator") << QByteArray("/base/") << QByteArray("/base/");
        QTest::newRow("plain folder") << QByteArray("/base") << QByteArray("/base/");
        QTest::newRow("root") << QByteArray("/") << QByteArray("/");
        QTest::newRow("drive-like name") << QByteArray("C:") << QByteArray("C:/");
        // A trailing backslash is part of the name here, so "/" is still added after it.
        QTest::newRow("backslash is ordinary")
            << QByteArray("C:\\Base\\") << QByteArray("C:\\Base\\/");
        QTest::newRow("doubled separators kept") << QByteArray("a//") << QByteArray("a//");
        QTest::newRow("blanks kept") << QByteArray(" a ") << QByteArray(" a /");
        // The bytes e9 and f4 are not valid UTF-8 as they stand here; a round trip through decoded
        // text could change them.
        QTest::newRow("not UTF-8") << QByteArray("/d\xe9p\xf4t") << QByteArray("/d\xe9p\xf4t/");
    }

    void addBackslash()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, expected);
        QCOMPARE(AddBackslash(path), expected);
    }

    // Files whose names match are counted at every level. A folder whose own name matches has its
    // content counted twice, except under "*.*", which counts each file once.
    void countFiles_data()
    {
        QTest::addColumn<QList<QByteArray>>("tree");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<int>("expected");

        const QList<QByteArray> letters{"L1.doc", "x.doc", "Lot/L2.doc", "Autres/L3.doc",
                                        "Autres/y.doc"};
        // L1.doc gives 1, Lot matches and so L2.doc gives 2, and L3.doc in Autres gives 1: 4 in
        // all.
        QTest::newRow("letters, matching folder counted twice")
            << letters << QByteArray("L*.*") << 4;
        QTest::newRow("letters, every file") << letters << QByteArray("*.*") << 5;
        // An empty or blank pattern stands for every file, with the same 5 as "*.*".
        QTest::newRow("letters, empty pattern") << letters << QByteArray("") << 5;
        QTest::newRow("letters, blank pattern") << letters << QByteArray("  \t") << 5;
        // The leading blank stays part of the pattern, and no name here starts with a blank.
        QTest::newRow("letters, pattern used untrimmed") << letters << QByteArray(" L*.*") << 0;
        QTest::newRow("letters, lower-case pattern") << letters << QByteArray("l*.*") << 4;
        // Lot doubles and Lux below it doubles again, so the single file counts 2 x 2 = 4.
        QTest::newRow("doubling repeats at each level")
            << QList<QByteArray>{"Lot/Lux/L4.doc"} << QByteArray("L*.*") << 4;
        // The ".*" part also accepts a name without a dot, so L100 counts beside L101.doc.
        QTest::newRow("letter without extension")
            << QList<QByteArray>{"L100", "L101.doc", "M100"} << QByteArray("L*.*") << 2;
        QTest::newRow("two files and three below")
            << QList<QByteArray>{"a", "b.txt", "Sub/c", "Sub/d", "Sub/Deep/e"} << QByteArray("*.*")
            << 5;
        // Counts a and Sub/e; a dot folder hides its files even when their own names have no dot.
        QTest::newRow("dot names skipped with everything inside")
            << QList<QByteArray>{"a", ".hidden", ".dotdir/b", ".dotdir/c", "Sub/.d", "Sub/e"}
            << QByteArray("*.*") << 2;
        QTest::newRow("dot-named matching folder skipped")
            << QList<QByteArray>{".Lcache/L5.doc", "L6.doc"} << QByteArray("L*.*") << 1;
        // Unlike "*.*", a lone "*" does double folders: a gives 1 and Sub/b gives 2.
        QTest::newRow("star alone doubles every folder")
            << QList<QByteArray>{"a", "Sub/b"} << QByteArray("*") << 3;
        // Case is ignored, so b.JPG counts, and Sub does not match "*.jpg", so d.jpg counts once.
        QTest::newRow("extension pattern, folders reached once")
            << QList<QByteArray>{"a.jpg", "b.JPG", "c.png", "Sub/d.jpg"} << QByteArray("*.jpg")
            << 3;
        QTest::newRow("names not UTF-8")
            << QList<QByteArray>{"L\xe9.doc", "\xe9t\xe9/L1.doc", "\xe9t\xe9/x"}
            << QByteArray("L*.*") << 2;
        QTest::newRow("names not UTF-8, every file")
            << QList<QByteArray>{"L\xe9.doc", "\xe9t\xe9/L1.doc", "\xe9t\xe9/x"}
            << QByteArray("*.*") << 3;
        // Only a and b in Sub count; entering Lien as well would give 4.
        QTest::newRow("link to folder: a folder, neither counted nor entered")
            << QList<QByteArray>{"Sub/a", "Sub/b", "Lien -> Sub"} << QByteArray("*.*") << 2;
        // Lien matches "L*.*", but being a link it causes no doubling.
        QTest::newRow("link to folder matching the pattern")
            << QList<QByteArray>{"Sub/L1.doc", "Lien -> Sub"} << QByteArray("L*.*") << 1;
        QTest::newRow("link to a file counted once")
            << QList<QByteArray>{"a", "Lien -> a"} << QByteArray("*.*") << 2;
        // The link has no target to inspect, yet it counts as a file.
        QTest::newRow("dangling link counted")
            << QList<QByteArray>{"a", "broken -> nowhere"} << QByteArray("*.*") << 2;
        QTest::newRow("empty folders")
            << QList<QByteArray>{"Sub/", "Sub/Deep/"} << QByteArray("*.*") << 0;
    }

    void countFiles()
    {
        QFETCH(QList<QByteArray>, tree);
        QFETCH(QByteArray, pattern);
        QFETCH(int, expected);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray root = NativePath(dir.path()) + "/Base";
        // MakeTree needs its root to exist, so Base is made first and then filled.
        QVERIFY(MakeTree(NativePath(dir.path()), {"Base/"}));
        QVERIFY(MakeTree(root, tree));

        QCOMPARE(CountFiles(root, pattern), expected);
        // A trailing separator on the folder must not change the count.
        QCOMPARE(CountFiles(root + '/', pattern), expected);
    }

    // A folder that is empty or does not exist counts as 0, with or without a trailing separator.
    void countFilesOfMissingOrEmptyFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray root = NativePath(dir.path());
        QCOMPARE(CountFiles(root, "*.*"), 0);
        QCOMPARE(CountFiles(root + "/absent", "*.*"), 0);
        QCOMPARE(CountFiles(root + "/absent/", "L*.*"), 0);
    }

    void deleteIfExists_data()
    {
        QTest::addColumn<QList<QByteArray>>("tree");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("readOnly");
        // The whole listing expected afterwards, so removing a wrong entry fails the row too.
        QTest::addColumn<QList<QByteArray>>("remaining");

        QTest::newRow("ordinary file")
            << QList<QByteArray>{"PARADOX.LCK", "keep"} << QByteArray("PARADOX.LCK") << false
            << QList<QByteArray>{"keep"};
        QTest::newRow("missing file") << QList<QByteArray>{"keep"} << QByteArray("PARADOX.LCK")
                                      << false << QList<QByteArray>{"keep"};
        // A folder of that name is left in place with its content, and the listing shows the
        // folder and the file as two entries.
        QTest::newRow("folder") << QList<QByteArray>{"PDOXUSRS.NET/inner"}
                                << QByteArray("PDOXUSRS.NET") << false
                                << QList<QByteArray>{"PDOXUSRS.NET/", "PDOXUSRS.NET/inner"};
        // A file without write permission is kept, although unlinking depends on the permissions
        // of the folder.
        QTest::newRow("read-only file")
            << QList<QByteArray>{"PDOXUSRS.LCK"} << QByteArray("PDOXUSRS.LCK") << true
            << QList<QByteArray>{"PDOXUSRS.LCK"};
        QTest::newRow("link removed, not its target")
            << QList<QByteArray>{"real", "PARADOX.LCK -> real"} << QByteArray("PARADOX.LCK")
            << false << QList<QByteArray>{"real"};
        QTest::newRow("link to folder removed as a link")
            << QList<QByteArray>{"Sub/a", "PARADOX.LCK -> Sub"} << QByteArray("PARADOX.LCK")
            << false << QList<QByteArray>{"Sub/", "Sub/a"};
        // The two names are the same word in Latin-1 and in UTF-8; the one with exactly the given
        // bytes goes.
        QTest::newRow("name not UTF-8")
            << QList<QByteArray>{"verrou\xe9", "verrou\xc3\xa9"} << QByteArray("verrou\xe9")
            << false << QList<QByteArray>{"verrou\xc3\xa9"};
    }

    void deleteIfExists()
    {
        QFETCH(QList<QByteArray>, tree);
        QFETCH(QByteArray, target);
        QFETCH(bool, readOnly);
        QFETCH(QList<QByteArray>, remaining);
        // ListTree returns its entries sorted, so the expected list must be in the same order.
        std::sort(remaining.begin(), remaining.end());

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray root = NativePath(dir.path());
        QVERIFY(MakeTree(root, tree));
        const QByteArray path = root + '/' + target;
        if (readOnly) {
            // The permission bits decide, also for a user (root) who could unlink it.
            QVERIFY(::chmod(path.constData(), 0444) == 0);
        }

        DeleteIfExists(path);
        QCOMPARE(ListTree(root), remaining);
        if (readOnly) {
            // MakeTree fills a file with its own relative path, so unchanged content equals the
            // target's name.
            QCOMPARE(ReadTestFile(path), target);
        }
    }
};

QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
