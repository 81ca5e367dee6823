/*
 * Checks how folder entries are matched against a pattern and an attribute mask, both when the
 * folder is read directly and when it goes through a FolderListings cache. Real trees are built in
 * temporary folders, and each search is drained into sorted "name:attributes" strings, so that one
 * list comparison covers names, kinds and count. Further tests look at the lifetime of things:
 * cached listings that are dropped or grow during a search, and folder descriptors that must be
 * given back when a search ends early.
 */
#include "common/FileSearch.h"
#include "fixtures/FileTree.h"

#include <QTemporaryDir>
#include <QTest>

class TestFileSearch : public QObject {
    Q_OBJECT

private:
    // Folders hand out their entries in no fixed order, so the result is sorted before it is
    // compared. Attributes are written in decimal: a plain folder Sub gives "Sub:16".
    static QList<QByteArray> search(const QByteArray &folder, const QByteArray &pattern, int mask)
    {
        QList<QByteArray> found;
        FileSearch search(folder, pattern, mask);
        SearchRec rec;
        while (search.next(rec)) {
            found.append(rec.Name + ':' + QByteArray::number(rec.Attr));
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // Same result format as search(), but the entries come from the caller's listings, which
    // outlive the search and keep what was read for the next one. The callers here pass folder
    // names that end with a separator.
    static QList<QByteArray> searchListed(FolderListings &listings, const QByteArray &folder,
                                          const QByteArray &pattern, int mask)
    {
        QList<QByteArray> found;
        FileSearch search(listings, folder, pattern, mask);
        SearchRec rec;
        while (search.next(rec))
            found.append(rec.Name + ':' + QByteArray::number(rec.Attr));
        std::sort(found.begin(), found.end());
        return found;
    }

    // Reading /proc/self/fd opens a descriptor itself, but it does so at each count, so the
    // difference between two counts stays right. QDir::System is needed to see links whose target
    // is no ordinary file, such as those to pipes and sockets.
    static int openDescriptors()
    {
        return int(QDir(QStringLiteral("/proc/self/fd"))
                       .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                       .size());
    }

private Q_SLOTS:
    void matchesMask_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<bool>("matches");

        QTest::newRow("letter with extension")
            << QByteArray("L1.doc") << QByteArray("L*.*") << true;
        // The final ".*" also accepts a name with no dot at all, so "L*.*" means any name that
        // begins with L, in either case.
        QTest::newRow("letter without dot") << QByteArray("L100") << QByteArray("L*.*") << true;
        QTest::newRow("letter ending in dot") << QByteArray("L100.") << QByteArray("L*.*") << true;
        QTest::newRow("lower-case letter") << QByteArray("l1.DOC") << QByteArray("L*.*") << true;
        QTest::newRow("other initial") << QByteArray("x.doc") << QByteArray("L*.*") << false;
        QTest::newRow("folder name Lot") << QByteArray("Lot") << QByteArray("L*.*") << true;
        QTest::newRow("star dot star, no dot") << QByteArray("abc") << QByteArray("*.*") << true;
        QTest::newRow("star dot star, dot name") << QByteArray(".x") << QByteArray("*.*") << true;
        QTest::newRow("star alone") << QByteArray("a.b.c") << QByteArray("*") << true;
        QTest::newRow("extension, case") << QByteArray("scan.JPG") << QByteArray("*.jpg") << true;
        QTest::newRow("extension, other")
            << QByteArray("scan.jpeg") << QByteArray("*.jpg") << false;
        // Here the dot has to be present: only the part before it is free, and "jpg" has none.
        QTest::newRow("extension, none") << QByteArray("jpg") << QByteArray("*.jpg") << false;
        QTest::newRow("last extension") << QByteArray("a.b.c") << QByteArray("*.c") << true;
        QTest::newRow("question mark") << QByteArray("abc") << QByteArray("a?c") << true;
        QTest::newRow("question mark, none") << QByteArray("ac") << QByteArray("a?c") << false;
        QTest::newRow("question mark, two") << QByteArray("abbc") << QByteArray("a?c") << false;
        QTest::newRow("question marks, too short")
            << QByteArray("L2005") << QByteArray("L???") << false;
        // The letter takes two bytes, c3 a9, and one question mark has to consume both. Matching
        // byte by byte would fail on the "t" that follows.
        QTest::newRow("question mark, UTF-8 letter")
            << QByteArray("\xc3\xa9t\xc3\xa9.doc") << QByteArray("?t?.doc") << true;
        // A lone e9 is not valid UTF-8, so the byte counts as one character by itself.
        QTest::newRow("question mark, not UTF-8")
            << QByteArray("\xe9t\xe9.doc") << QByteArray("?t?.doc") << true;
        QTest::newRow("two question marks, one UTF-8 letter")
            << QByteArray("\xc3\xa9") << QByteArray("??") << false;
        QTest::newRow("not UTF-8, star") << QByteArray("L\xe9.doc") << QByteArray("L*.*") << true;
        // In Latin-1 these two bytes would be the same letter in two cases. Bytes that are not
        // UTF-8 get no case folding, so they differ.
        QTest::newRow("not UTF-8, exact bytes")
            << QByteArray("\xc9.doc") << QByteArray("\xe9.doc") << false;
        // The star must be ready to start again: "si" at index 3 is followed by "s", not "p", and
        // only the attempt at index 6 finds "sip".
        QTest::newRow("backtracking star")
            << QByteArray("mississippi") << QByteArray("*sip*") << true;
        QTest::newRow("two stars") << QByteArray("aXbXc") << QByteArray("a*b*c") << true;
        QTest::newRow("two stars, missing end")
            << QByteArray("aXbX") << QByteArray("a*b*c") << false;
        // An empty pattern does not stand for "everything".
        QTest::newRow("empty pattern") << QByteArray("abc") << QByteArray("") << false;
        QTest::newRow("literal, exact length")
            << QByteArray("Lettre.doc") << QByteArray("lettre.doc") << true;
        QTest::newRow("literal, longer name")
            << QByteArray("Lettre.docx") << QByteArray("lettre.doc") << false;
    }

    void matchesMask()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, pattern);
        QFETCH(bool, matches);
        QCOMPARE(MatchesMask(name, pattern), matches);
    }

    // The number after each colon adds up attribute bits: .hsub has 18, which is 2 for hidden plus
    // 16 for folder, and Lien has 1040, which is 16 for folder plus 1024 for the link mark.
    void entries_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QList<QByteArray>>("expected");

        // The tree: a.doc, .hid.doc, Sub/, .hsub/, L\xe9.doc, Lien -> Sub,
        // Vers -> a.doc, Perdu -> nowhere. A link to a folder is a folder
        // marked as a link; other links are files.
        QTest::newRow("every entry")
            << QByteArray("*.*") << faAnyFile
            << QList<QByteArray>{".hid.doc:2", ".hsub:18", "L\xe9.doc:0", "Lien:1040",
                                 "Perdu:0",    "Sub:16",   "Vers:0",      "a.doc:0"};
        // The mask admits extra kinds and does not narrow the search to them: ordinary files are
        // still returned. .hsub stays out because it is hidden as well, and its hidden bit is not
        // in the mask.
        QTest::newRow("files and visible folders")
            << QByteArray("*.*") << faDirectory
            << QList<QByteArray>{"L\xe9.doc:0", "Lien:1040", "Perdu:0",
                                 "Sub:16",      "Vers:0",    "a.doc:0"};
        // Lien disappears along with Sub, since a link to a folder counts as a folder. Vers and
        // the dangling Perdu remain as files.
        QTest::newRow("ordinary files only")
            << QByteArray("*.*") << 0
            << QList<QByteArray>{"L\xe9.doc:0", "Perdu:0", "Vers:0", "a.doc:0"};
        QTest::newRow("read-only and archive bits play no part")
            << QByteArray("*.*") << (faReadOnly | faArchive)
            << QList<QByteArray>{"L\xe9.doc:0", "Perdu:0", "Vers:0", "a.doc:0"};
        // .hsub would need the folder bit too, so only .hid.doc is added to the list of mask 0.
        QTest::newRow("hidden files, no folders")
            << QByteArray("*.*") << faHidden
            << QList<QByteArray>{".hid.doc:2", "L\xe9.doc:0", "Perdu:0", "Vers:0", "a.doc:0"};
        QTest::newRow("pattern on every entry")
            << QByteArray("L*.*") << faAnyFile << QList<QByteArray>{"L\xe9.doc:0", "Lien:1040"};
        QTest::newRow("pattern with hidden names")
            << QByteArray(".h*") << faAnyFile << QList<QByteArray>{".hid.doc:2", ".hsub:18"};
        QTest::newRow("nothing matches") << QByteArray("*.pdf") << faAnyFile << QList<QByteArray>{};
    }

    void entries()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(int, mask);
        QFETCH(QList<QByteArray>, expected);
        // The rows are not written in byte order: "Lien" sorts before "L\xe9.doc" because i is
        // 0x69. Both sides must be sorted the same way.
        std::sort(expected.begin(), expected.end());

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray root = NativePath(dir.path());
        QVERIFY(MakeTree(root, {"a.doc", ".hid.doc", "Sub/inner.doc", ".hsub/", "L\xe9.doc",
                                "Lien -> Sub", "Vers -> a.doc", "Perdu -> nowhere"}));

        // The three searches must agree: folder without separator, folder with one, and the same
        // folder through the listings.
        QCOMPARE(search(root, pattern, mask), expected);
        QCOMPARE(search(root + '/', pattern, mask), expected);
        FolderListings listings;
        QCOMPARE(searchListed(listings, root + '/', pattern, mask), expected);
    }

    // A search over the listings goes on while the listings grow and forget
    // (each sub-folder listed in the middle of it, as the count of a tree
    // does): what it hands out stays valid.
    void listedSearchOutlivesGrowth()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray root = NativePath(dir.path()) + '/';
        QList<QByteArray> tree = {"L1.doc"};
        for (int year = 2004; year <= 2026; ++year) {
            for (int month = 1; month <= 12; ++month)
                tree.append(QByteArray::number(year) + '/' + QByteArray::number(month) + "/L.doc");
        }
        QVERIFY(MakeTree(root, tree));

        FolderListings listings;
        FileSearch years(listings, root, "*.*", faAnyFile);
        SearchRec year;
        int folders = 0;
        while (years.next(year)) {
            // Skips L1.doc, which lies beside the year folders in the root.
            if (!year.isFolderToEnter())
                continue;
            FileSearch months(listings, root + year.Name + '/', "*.*", faAnyFile);
            // Drops the very listing the outer search is still walking. The outer search must
            // therefore keep its entries alive by itself, or the next years.next() would read
            // freed data.
            listings.forget(root);
            SearchRec month;
            while (months.next(month)) {
                // The result is not used: the call is there to add one more listing while both
                // searches are under way.
                listings.entries(root + year.Name + '/' + month.Name + '/');
                ++folders;
            }
        }
        // 23 years from 2004 to 2026 with 12 months each make 276, so an outer search cut short by
        // the forgetting would show here.
        QCOMPARE(folders, 23 * 12);
    }

    // A walk done with a folder drops the listings of that folder and those
    // below it, and only those: a later look reads them afresh, while a
    // sibling whose name merely begins the same keeps its listing.
    void forgottenListingsAreReadAfresh()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray root = NativePath(dir.path()) + '/';
        // The order matters to the comparison below: the first two lie in the forgotten part, the
        // third only shares its first letters, and the last, empty, is the root itself.
        const QList<QByteArray> folders = {"Letters/", "Letters/2004/", "Letters2/", ""};
        QVERIFY(MakeTree(root, {"Letters/a.doc", "Letters/2004/b.doc", "Letters2/c.doc", "d.doc"}));
        FolderListings listings;
        QList<qsizetype> before;
        for (const QByteArray &folder : folders)
            before.append(qsizetype(listings.entries(root + folder)->size()));
        // Each folder gains one file after it was listed, so a kept listing shows the old size and
        // a fresh one shows one more.
        for (const QByteArray &folder : folders)
            QVERIFY(MakeTree(root + folder, {"new.doc"}));

        // The final separator is what spares the sibling: "Letters2/" begins with "Letters" but
        // not with "Letters/".
        listings.forgetBeneath(root + "Letters/");
        QList<qsizetype> after;
        for (const QByteArray &folder : folders)
            after.append(qsizetype(listings.entries(root + folder)->size()));
        QCOMPARE(after, (QList<qsizetype>{before[0] + 1, before[1] + 1, before[2], before[3]}));
        QCOMPARE(searchListed(listings, root + "Letters/2004/", "*.*", faAnyFile),
                 (QList<QByteArray>{"b.doc:0", "new.doc:0"}));
    }

    // A search that could not open its folder is simply empty, and next() leaves the caller's
    // record as it was when it returns false.
    void missingFolderYieldsNothing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        FileSearch search(NativePath(dir.path()) + "/absent", "*.*", faAnyFile);
        QVERIFY(!search.isOpen());
        SearchRec rec;
        rec.Name = "untouched";
        QVERIFY(!search.next(rec));
        QCOMPARE(rec.Name, QByteArray("untouched"));
    }

    void fileInPlaceOfFolderYieldsNothing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray root = NativePath(dir.path());
        QVERIFY(MakeTree(root, {"plain.doc"}));
        FileSearch search(root + "/plain.doc", "*.*", faAnyFile);
        SearchRec rec;
        QVERIFY(!search.next(rec));
    }

    // Destroying a search halfway has to close its folder just as close() does. If each of the 50
    // left one descriptor open, the last count would be 50 too high. Both blocks have ended by
    // then, so the destructors have run.
    void folderIsReleased()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray root = NativePath(dir.path());
        QVERIFY(MakeTree(root, {"a.doc", "b.doc", "c.doc"}));

        const int before = openDescriptors();
        for (int i = 0; i < 50; ++i) {
            FileSearch search(root, "*.*", faAnyFile);
            SearchRec rec;
            QVERIFY(search.next(rec)); // left in the middle of the enumeration
        }
        {
            FileSearch search(root, "*.*", faAnyFile);
            search.close();
            SearchRec rec;
            QVERIFY(!search.next(rec));
        }
        QCOMPARE(openDescriptors(), before);
    }
};

QTEST_GUILESS_MAIN(TestFileSearch)
#include "tst_filesearch.moc"
