/*
 * Checks how single files are deleted or moved to a backup folder, on real directory trees. A test
 * builds its tree under a root of its own, disposes of files through DisposeFile or DisposeOf,
 * then compares whole listings, so an unexpected leftover fails just as a lost file does. The copy
 * tests call TryMoveFileNoReplace directly, because they have to force the copy or break it off
 * midway. Tests that need a second file system skip themselves when there is none.
 */
#include "DisposeOne.h"
#include "PurgeTestRig.h"
#include "common/FileSystem.h"
#include "fixtures/FileTree.h"
#include "fixtures/TmpfsMount.h"
#include "purge/disposal/DisposeFile.h"
#include "purge/disposal/MoveFile.h"

#include <QTemporaryDir>
#include <QTest>
#include <climits>
#include <memory>
#include <sys/time.h>

class TestDisposeFile : public QObject {
    Q_OBJECT

private:
    // One folder for the whole run, since QtTest runs all test functions on the same object; init
    // therefore makes a separate root inside it for each test.
    QTemporaryDir m_dir;
    // Has no trailing slash, whereas m_base ends with one. Paths are joined on that understanding,
    // and a move is expected to be refused when the base folder lacks its slash.
    QByteArray m_root;
    QByteArray m_base;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Function name and data tag together make the folder unique: row "backup with separator"
        // of moveMode gives case-moveMode-backup_with_separator. A slash left in a tag would name
        // a subfolder that does not exist. Two tags of one function that differ only in spaces,
        // slashes and underscores would collide, and the mkdir below would fail.
        m_root = NativePath(m_dir.path()) + "/case-" + QTest::currentTestFunction() + '-' +
                 QByteArray(QTest::currentDataTag()).replace(' ', '_').replace('/', '_');
        QVERIFY(::mkdir(m_root.constData(), 0755) == 0);
        m_base = m_root + "/Base/";
        QVERIFY(::mkdir(m_base.constData(), 0755) == 0);
    }

    void deleteMode_data()
    {
        // In a tree, a name ending with "/" is a folder, "a -> b" is a link a pointing to b, and
        // anything else is a file whose content is its own relative path. Listings use the same
        // notation.
        QTest::addColumn<QList<QByteArray>>("tree");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QList<QByteArray>>("remaining");

        QTest::newRow("ordinary file")
            << QList<QByteArray>{"Letters/L1.doc", "Letters/L2.doc"} << QByteArray("Letters/L1.doc")
            << false << true << QList<QByteArray>{"Letters/", "Letters/L2.doc"};
        QTest::newRow("last file, folder stays")
            << QList<QByteArray>{"Images/2005/x.jpg"} << QByteArray("Images/2005/x.jpg") << false
            << true << QList<QByteArray>{"Images/", "Images/2005/"};
        // Unlinking needs write permission on the folder, not on the file, so the system alone
        // would let this file go. The refusal has to come from the disposal. Moving such a file is
        // allowed, as moveReadOnlyFile shows.
        QTest::newRow("read-only file")
            << QList<QByteArray>{"Letters/L1.doc"} << QByteArray("Letters/L1.doc") << true << false
            << QList<QByteArray>{"Letters/", "Letters/L1.doc"};
        // DisposeFile stops at its own lstat here, so DisposeOf is not reached.
        QTest::newRow("missing file")
            << QList<QByteArray>{"Letters/"} << QByteArray("Letters/L1.doc") << false << false
            << QList<QByteArray>{"Letters/"};
        // The lstat succeeds on a folder, so this refusal comes from DisposeOf.
        QTest::newRow("folder") << QList<QByteArray>{"Letters/L1/"} << QByteArray("Letters/L1")
                                << false << false << QList<QByteArray>{"Letters/", "Letters/L1/"};
        QTest::newRow("link removed, its target kept")
            << QList<QByteArray>{"Docs/real.pdf", "Docs/L.pdf -> real.pdf"}
            << QByteArray("Docs/L.pdf") << false << true
            << QList<QByteArray>{"Docs/", "Docs/real.pdf"};
        QTest::newRow("link to folder removed as a link")
            << QList<QByteArray>{"Docs/Sub/a.pdf", "Docs/L -> Sub"} << QByteArray("Docs/L") << false
            << true << QList<QByteArray>{"Docs/", "Docs/Sub/", "Docs/Sub/a.pdf"};
        // The two names are the same letter in Latin-1 and in UTF-8, so only their bytes tell them
        // apart. A path converted to text and back on the way could miss the file or hit its
        // neighbour.
        QTest::newRow("name not UTF-8")
            << QList<QByteArray>{"Letters/L\xe9.doc", "Letters/L\xc3\xa9.doc"}
            << QByteArray("Letters/L\xe9.doc") << false << true
            << QList<QByteArray>{"Letters/", "Letters/L\xc3\xa9.doc"};
    }

    void deleteMode()
    {
        QFETCH(QList<QByteArray>, tree);
        QFETCH(QByteArray, file);
        QFETCH(bool, readOnly);
        QFETCH(bool, result);
        QFETCH(QList<QByteArray>, remaining);
        // The listing is compared element by element, so sorting lets a row name its entries in
        // any order.
        std::sort(remaining.begin(), remaining.end());

        QVERIFY(MakeTree(m_base, tree));
        if (readOnly) {
            QVERIFY(::chmod((m_base + file).constData(), 0444) == 0);
        }
        // The backup folder plays no part when deleting.
        const FixedSettings settings(false, m_base, m_root + "/Save");
        QCOMPARE(DisposeFile(settings, m_base + file), result);
        QCOMPARE(ListTree(m_base), remaining);
        QVERIFY(!PathExists(m_root + "/Save"));
        // A file that was refused must also keep its content. In the "folder" row the entry is
        // "Letters/L1/" with a slash while file has none, so no attempt is made to read a folder.
        if (remaining.contains(file)) {
            QCOMPARE(ReadTestFile(m_base + file), file);
        }
    }

    void moveMode_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Relative to the test's root. Each spelling used in the rows leads to the same folder,
        // which is why the test can look in "/Save" whatever the row says.
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<QList<QByteArray>>("backupTree");

        QTest::newRow("image") << QByteArray("Images/x.jpg") << QByteArray("Save")
                               << QList<QByteArray>{"Images/", "Images/x.jpg"};
        QTest::newRow("backup with separator") << QByteArray("Images/x.jpg") << QByteArray("Save/")
                                               << QList<QByteArray>{"Images/", "Images/x.jpg"};
        QTest::newRow("backup with doubled separator")
            << QByteArray("Images/x.jpg") << QByteArray("Save//")
            << QList<QByteArray>{"Images/", "Images/x.jpg"};
        QTest::newRow("nested letter")
            << QByteArray("Letters/2005/03/L9.doc") << QByteArray("Save")
            << QList<QByteArray>{"Letters/", "Letters/2005/", "Letters/2005/03/",
                                 "Letters/2005/03/L9.doc"};
        QTest::newRow("nested letter, backup with separator")
            << QByteArray("Letters/2005/03/L9.doc") << QByteArray("Save/")
            << QList<QByteArray>{"Letters/", "Letters/2005/", "Letters/2005/03/",
                                 "Letters/2005/03/L9.doc"};
        // The bytes that are not UTF-8 stand in a folder name as well, so the folders made in the
        // backup must keep exact bytes too. A hex escape runs on over following hex digits; "t"
        // and "/" end it here, but a letter from a to f would need a split literal.
        QTest::newRow("name not UTF-8")
            << QByteArray("Imports/\xe9t\xe9/scan\xe9.pdf") << QByteArray("Save")
            << QList<QByteArray>{"Imports/", "Imports/\xe9t\xe9/",
                                 "Imports/\xe9t\xe9/scan\xe9.pdf"};
        QTest::newRow("hidden file") << QByteArray("Docs/.cache.pdf") << QByteArray("Save")
                                     << QList<QByteArray>{"Docs/", "Docs/.cache.pdf"};
    }

    void moveMode()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, backup);
        QFETCH(QList<QByteArray>, backupTree);
        std::sort(backupTree.begin(), backupTree.end());

        // The second file is a bystander: it must still be there after the move.
        QVERIFY(MakeTree(m_base, {file, "Letters/Lother.doc"}));
        const FixedSettings settings(true, m_base, m_root + '/' + backup);

        QVERIFY(DisposeFile(settings, m_base + file));
        QCOMPARE(ListTree(m_root + "/Save"), backupTree);
        // The content is the file's relative path, so this proves that the right file arrived
        // under the right name.
        QCOMPARE(ReadTestFile(m_root + "/Save/" + file), file);
        QVERIFY(!PathExists(m_base + file));
        // Folders are never removed, even when the last file left them.
        QVERIFY(PathExists(m_base + ExtractFilePathOf(file)));
        QVERIFY(PathExists(m_base + "Letters/Lother.doc"));
    }

    void moveIntoExistingBackupTree()
    {
        QVERIFY(MakeTree(m_base, {"Letters/L1.doc", "Letters/L2.doc"}));
        // The folder Letters is already in the backup before the first move, so making the target
        // folders must accept ones that exist.
        QVERIFY(MakeTree(m_root, {"Save/Letters/L0.doc"}));
        const FixedSettings settings(true, m_base, m_root + "/Save");
        QVERIFY(DisposeFile(settings, m_base + "Letters/L1.doc"));
        QVERIFY(DisposeFile(settings, m_base + "Letters/L2.doc"));
        // QCOMPARE is a macro, and the commas inside the braces would split its arguments without
        // the parentheses round the list.
        QCOMPARE(
            ListTree(m_root + "/Save"),
            (QList<QByteArray>{"Letters/", "Letters/L0.doc", "Letters/L1.doc", "Letters/L2.doc"}));
    }

    void moveKeepsAnExistingTarget()
    {
        QVERIFY(MakeTree(m_base, {"Letters/L1.doc"}));
        QVERIFY(MakeTree(m_root, {"Save/Letters/"}));
        // Differs from what MakeTree writes, so an overwritten target would show in the comparison
        // below.
        const QByteArray earlier = "left by an earlier run";
        QVERIFY(WriteTestFile(m_root + "/Save/Letters/L1.doc", earlier));
        const FixedSettings settings(true, m_base, m_root + "/Save/");

        QVERIFY(!DisposeFile(settings, m_base + "Letters/L1.doc"));
        QCOMPARE(ReadTestFile(m_base + "Letters/L1.doc"), QByteArray("Letters/L1.doc"));
        QCOMPARE(ReadTestFile(m_root + "/Save/Letters/L1.doc"), earlier);
        // The listing also rules out a copy put beside the taken name under another one.
        QCOMPARE(ListTree(m_root + "/Save"), (QList<QByteArray>{"Letters/", "Letters/L1.doc"}));
    }

    void moveKeepsAnExistingLinkAtTarget()
    {
        QVERIFY(MakeTree(m_base, {"Letters/L1.doc"}));
        // The link leads nowhere, so a check that follows links would find the name free. The name
        // itself is taken, and the link must survive.
        QVERIFY(MakeTree(m_root, {"Save/Letters/L1.doc -> nowhere"}));
        const FixedSettings settings(true, m_base, m_root + "/Save");
        QVERIFY(!DisposeFile(settings, m_base + "Letters/L1.doc"));
        QVERIFY(PathExists(m_base + "Letters/L1.doc"));
        QCOMPARE(ListTree(m_root + "/Save"),
                 (QList<QByteArray>{"Letters/", "Letters/L1.doc -> nowhere"}));
    }

    void moveRefused_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<QByteArray>("file");

        QTest::newRow("backup below a regular file")
            << QByteArray("Base/") << QByteArray("plain/Save") << QByteArray("Base/Letters/L1.doc");
        QTest::newRow("backup is a regular file")
            << QByteArray("Base/") << QByteArray("plain") << QByteArray("Base/Letters/L1.doc");
        // The test passes this on as a truly empty folder, without the root in front.
        QTest::newRow("empty backup")
            << QByteArray("Base/") << QByteArray() << QByteArray("Base/Letters/L1.doc");
        // The base is narrowed to Letters, which puts Images outside it although both lie below
        // Base.
        QTest::newRow("file outside the base folder")
            << QByteArray("Base/Letters/") << QByteArray("Save") << QByteArray("Base/Images/x.jpg");
        // The file does lie below Base, yet the move is refused. Without the closing slash, a
        // comparison of prefixes could not tell Base/ from a sibling such as Base2/.
        QTest::newRow("base folder without separator")
            << QByteArray("Base") << QByteArray("Save") << QByteArray("Base/Letters/L1.doc");
        // This path begins with the base folder and leads to a file that exists inside it, so
        // neither the lstat nor a prefix comparison explains the refusal; the ".." does.
        QTest::newRow("path climbing with ..") << QByteArray("Base/") << QByteArray("Save")
                                               << QByteArray("Base/Letters/../Images/x.jpg");
    }

    void moveRefused()
    {
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, backup);
        QFETCH(QByteArray, file);

        QVERIFY(MakeTree(m_root, {"Base/Letters/L1.doc", "Base/Images/x.jpg", "plain"}));
        const QList<QByteArray> before = ListTree(m_root);
        // Prefixing an empty backup would turn it into the root folder, which is a different case
        // from having no backup folder.
        const FixedSettings settings(true, m_root + '/' + base,
                                     backup.isEmpty() ? QByteArray() : m_root + '/' + backup);

        QVERIFY(!DisposeFile(settings, m_root + '/' + file));
        // The listing covers the whole root, so a refused move may not even leave a new backup
        // folder behind.
        QCOMPARE(ListTree(m_root), before);
        QCOMPARE(ReadTestFile(m_root + "/Base/Letters/L1.doc"), QByteArray("Base/Letters/L1.doc"));
    }

    // Why a file stays, from the step that kept it, for the journal to say.
    void moveFailureReason_data()
    {
        QTest::addColumn<QList<QByteArray>>("tree"); // below the root
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<QByteArray>("file");
        // Holds either an errno value or a FileResult constant. The constants are cast because a
        // data column accepts only its exact type.
        QTest::addColumn<int>("error");

        const QByteArray letter = "Base/Letters/L1.doc";
        QTest::newRow("name taken in the backup")
            << QList<QByteArray>{letter, "Save/Letters/L1.doc"} << QByteArray("Save") << letter
            << int(FileResult::TargetExists);
        QTest::newRow("dangling link in the backup")
            << QList<QByteArray>{letter, "Save/Letters/L1.doc -> nowhere"} << QByteArray("Save")
            << letter << int(FileResult::TargetExists);
        QTest::newRow("folder in the backup")
            << QList<QByteArray>{letter, "Save/Letters/L1.doc/"} << QByteArray("Save") << letter
            << int(FileResult::TargetExists);
        // Save/Letters is a regular file here, so the folder needed for the letter cannot be made
        // and the system's own error comes through.
        QTest::newRow("file in the way of the backup tree")
            << QList<QByteArray>{letter, "Save/Letters"} << QByteArray("Save") << letter
            << int(ENOTDIR);
        QTest::newRow("file gone")
            << QList<QByteArray>{"Base/Letters/"} << QByteArray("Save") << letter << int(ENOENT);
        QTest::newRow("folder to move")
            << QList<QByteArray>{"Base/Letters/L1.doc/"} << QByteArray("Save") << letter
            << int(FileResult::NotMovable);
        QTest::newRow("outside the base folder")
            << QList<QByteArray>{"Other/L1.doc"} << QByteArray("Save") << QByteArray("Other/L1.doc")
            << int(FileResult::OutsideBase);
    }

    void moveFailureReason()
    {
        QFETCH(QList<QByteArray>, tree);
        QFETCH(QByteArray, backup);
        QFETCH(QByteArray, file);
        QFETCH(int, error);

        QVERIFY(MakeTree(m_root, tree));
        const QList<QByteArray> before = ListTree(m_root);
        const FixedSettings settings(true, m_base, m_root + '/' + backup);
        const QByteArray path = m_root + '/' + file;
        const struct stat info = TestFileStatus(path);
        // DisposeFile would reduce the result to a bool and, for "file gone", stop at its lstat,
        // so DisposeOf is called directly to get the reason.
        QCOMPARE(DisposeOf(settings, ExtractFilePath(path), ExtractFileName(path), info).error,
                 error);
        // Only the backup folders made on the way are new.
        QList<QByteArray> after = ListTree(m_root);
        // These two folders are taken out of both lists because rows differ: "name taken in the
        // backup" starts with them, while "file gone" may gain them on the way.
        after.removeAll("Save/");
        after.removeAll("Save/Letters/");
        QList<QByteArray> expected = before;
        expected.removeAll("Save/");
        expected.removeAll("Save/Letters/");
        QCOMPARE(after, expected);
    }

    void targetFolderStaysAfterFailedMove()
    {
        QVERIFY(MakeTree(m_base, {"Letters/2005/L1.doc"}));
        const FixedSettings settings(true, m_base, m_root + "/Save");
        // Taken while the file still exists, as a walk would have it in hand. The unlink that
        // follows then plays the file vanishing between the look and the move.
        const struct stat info = TestFileStatus(m_base + "Letters/2005/L1.doc");
        QVERIFY(::unlink((m_base + "Letters/2005/L1.doc").constData()) == 0);
        // The file went away before it could be moved: the folder made for it stays.
        QVERIFY(!DisposeOf(settings, m_base + "Letters/2005/", "L1.doc", info).ok());
        QCOMPARE(ListTree(m_root + "/Save"), (QList<QByteArray>{"Letters/", "Letters/2005/"}));
    }

    void moveReadOnlyFile()
    {
        QVERIFY(MakeTree(m_base, {"Letters/L1.doc"}));
        QVERIFY(::chmod((m_base + "Letters/L1.doc").constData(), 0444) == 0);
        const FixedSettings settings(true, m_base, m_root + "/Save");
        QVERIFY(DisposeFile(settings, m_base + "Letters/L1.doc"));
        // The mask keeps the permission bits and drops the file type, which st_mode also carries.
        QCOMPARE(TestFileStatus(m_root + "/Save/Letters/L1.doc").st_mode & 07777, mode_t(0444));
    }

    void moveLinkAsLink()
    {
        QVERIFY(MakeTree(m_base, {"Docs/real.pdf", "Docs/L.pdf -> real.pdf"}));
        const FixedSettings settings(true, m_base, m_root + "/Save");
        QVERIFY(DisposeFile(settings, m_base + "Docs/L.pdf"));
        // The link's text is kept as it was, so in the backup it points to a real.pdf that is not
        // there. The target stays in the base.
        QCOMPARE(ListTree(m_root + "/Save"),
                 (QList<QByteArray>{"Docs/", "Docs/L.pdf -> real.pdf"}));
        QCOMPARE(ListTree(m_base), (QList<QByteArray>{"Docs/", "Docs/real.pdf"}));
    }

    // The copy road: across file systems when there are two, and forced on one.
    void copyMove_data()
    {
        QTest::addColumn<bool>("acrossFileSystems");
        QTest::newRow("across file systems") << true;
        QTest::newRow("copy on one file system") << false;
    }

    void copyMove()
    {
        QFETCH(bool, acrossFileSystems);

        QByteArray sourceRoot = m_root;
        // A pointer, so that the second file system is set up only for the row that needs it,
        // while it still lasts until the end of the test, where the source is checked.
        std::unique_ptr<OtherFileSystem> other;
        if (acrossFileSystems) {
            other = std::make_unique<OtherFileSystem>(m_root);
            if (other->path().isEmpty()) {
                QSKIP("no second file system: no tmpfs could be mounted and /dev/shm is missing");
            }
            sourceRoot = other->path();
        }
        const QByteArray source = sourceRoot + "/L1.doc";
        // The extra 17 bytes keep the size off a round number of blocks, so that a short last
        // block is copied too.
        const QByteArray content = RandomTestContent(3 * 1024 * 1024 + 17);
        QVERIFY(WriteTestFile(source, content));
        QVERIFY(::chmod(source.constData(), 0640) == 0);
        // Access time first, then modification time, each in seconds and microseconds. The half
        // second, 500000 microseconds, must come back as 500000000 nanoseconds, so a copy that
        // kept whole seconds only would fail. The times are set after the content because writing
        // changes them.
        const struct timeval times[2] = {{1111111111, 0}, {1234567890, 500000}};
        QVERIFY(::utimes(source.constData(), times) == 0);
        QVERIFY(MakeTree(m_root, {"Save/"}));
        const QByteArray target = m_root + "/Save/L1.doc";

        MoveFileOptions options;
        // A rename cannot cross file systems, so there the move must turn to copying without being
        // told. On one file system a rename would succeed, and the copy has to be forced.
        options.alwaysCopy = !acrossFileSystems;
        QVERIFY(TryMoveFileNoReplace(source, target, options).ok());

        QVERIFY(!PathExists(source));
        QCOMPARE(ReadTestFile(target), content);
        const struct stat moved = TestFileStatus(target);
        QCOMPARE(moved.st_mode & 07777, mode_t(0640));
        QCOMPARE(qint64(moved.st_mtim.tv_sec), qint64(1234567890));
        QCOMPARE(qint64(moved.st_mtim.tv_nsec), qint64(500000000));
        // Nothing may remain beside the target, such as a temporary file used for the copy.
        QCOMPARE(ListTree(m_root + "/Save"), QList<QByteArray>{"L1.doc"});
    }

    void disposeAcrossFileSystems()
    {
        const OtherFileSystem other(m_root);
        if (other.path().isEmpty()) {
            QSKIP("no second file system: no tmpfs could be mounted and /dev/shm is missing");
        }
        const QByteArray base = other.path() + '/';
        QVERIFY(MakeTree(base, {"Letters/2005/L1.doc", "Letters/2005/L2.doc", "Docs/d -> L"}));
        // Only the Letters branch exists beforehand; the Docs folder for the link has to be made
        // during the move.
        QVERIFY(MakeTree(m_root, {"Save/Letters/2005/"}));
        QVERIFY(WriteTestFile(m_root + "/Save/Letters/2005/L2.doc", "earlier"));
        const FixedSettings settings(true, base, m_root + "/Save/");

        QVERIFY(DisposeFile(settings, base + "Letters/2005/L1.doc"));
        // The name is already taken in the backup. A copy could overwrite it as easily as a rename
        // could, so the rule against replacing is checked on this road as well.
        QVERIFY(!DisposeFile(settings, base + "Letters/2005/L2.doc"));
        QVERIFY(DisposeFile(settings, base + "Docs/d"));

        QCOMPARE(ListTree(base),
                 (QList<QByteArray>{"Docs/", "Letters/", "Letters/2005/", "Letters/2005/L2.doc"}));
        QCOMPARE(ReadTestFile(base + "Letters/2005/L2.doc"), QByteArray("Letters/2005/L2.doc"));
        QCOMPARE(ListTree(m_root + "/Save"),
                 (QList<QByteArray>{"Docs/", "Docs/d -> L", "Letters/", "Letters/2005/",
                                    "Letters/2005/L1.doc", "Letters/2005/L2.doc"}));
        QCOMPARE(ReadTestFile(m_root + "/Save/Letters/2005/L1.doc"),
                 QByteArray("Letters/2005/L1.doc"));
        QCOMPARE(ReadTestFile(m_root + "/Save/Letters/2005/L2.doc"), QByteArray("earlier"));
    }

    // The longer of the file's path and its backup path right at the length
    // limit: the move across file systems works as it would on one.
    void disposeLongPathAcrossFileSystems()
    {
        const OtherFileSystem other(m_root);
        if (other.path().isEmpty()) {
            QSKIP("no second file system: no tmpfs could be mounted and /dev/shm is missing");
        }
        const QByteArray base = other.path() + '/';
        const QByteArray backup = m_root + "/Save/";
        const QByteArray name = "L1.doc";
        // "Letters" then levels of up to 200 letters, each with its "/".
        const qsizetype relativeLength =
            PATH_MAX - 1 - name.size() - qMax(base.size(), backup.size());
        QByteArray relative = "Letters/";
        QVERIFY(::mkdir((base + relative).constData(), 0755) == 0);
        while (relative.size() < relativeLength) {
            const qsizetype remaining = relativeLength - relative.size();
            // A level takes its letters plus one slash, and what is left must be zero or at least
            // two bytes, since one byte would hold a slash with no name. With 202 left, 200
            // letters would leave 1, so 199 are used and 2 remain for "d/". With 201 or fewer
            // left, the last level takes all but the slash.
            const qsizetype part =
                remaining > 201 ? std::min<qsizetype>(200, remaining - 3) : remaining - 1;
            relative += QByteArray(part, 'd') + '/';
            QVERIFY(::mkdir((base + relative).constData(), 0755) == 0);
        }
        const QByteArray source = base + relative + name;
        // When this is the longer path, a temporary file beside it with a name even one byte
        // longer could not be reached by its full path.
        const QByteArray target = backup + relative + name;
        // Guards the arithmetic above: if the path fell short of the limit, the test would pass
        // without testing it.
        QCOMPARE(qMax(source.size(), target.size()), qsizetype(PATH_MAX - 1));
        const QByteArray content = RandomTestContent(1024 * 1024 + 9);
        QVERIFY(WriteTestFile(source, content));

        const FixedSettings settings(true, base, m_root + "/Save");
        QVERIFY(DisposeFile(settings, source));
        QVERIFY(!PathExists(source));
        QCOMPARE(ReadTestFile(target), content);
        // The final slash is cut off before listing the deepest folder, which must hold the moved
        // file and nothing else.
        QCOMPARE(ListTree((backup + relative).chopped(1)), QList<QByteArray>{name});
    }

    void failedCopyLeavesSourceWhole_data()
    {
        QTest::addColumn<bool>("acrossFileSystems");
        // Which call of copyStep answers false, counted from 1.
        QTest::addColumn<int>("failingStep");
        QTest::newRow("across file systems, first block") << true << 1;
        QTest::newRow("across file systems, middle block") << true << 2;
        QTest::newRow("one file system, middle block") << false << 2;
    }

    void failedCopyLeavesSourceWhole()
    {
        QFETCH(bool, acrossFileSystems);
        QFETCH(int, failingStep);

        QByteArray sourceRoot = m_root;
        std::unique_ptr<OtherFileSystem> other;
        if (acrossFileSystems) {
            other = std::make_unique<OtherFileSystem>(m_root);
            if (other->path().isEmpty()) {
                QSKIP("no second file system: no tmpfs could be mounted and /dev/shm is missing");
            }
            sourceRoot = other->path();
        }
        const QByteArray source = sourceRoot + "/L1.doc";
        // Large enough for the copy to take more than two steps, which the "middle block" rows
        // rely on; the check on copiedWhenBroken below would catch it if it were not.
        const QByteArray content = RandomTestContent(4 * 1024 * 1024 + 5);
        QVERIFY(WriteTestFile(source, content));
        const struct stat before = TestFileStatus(source);
        QVERIFY(MakeTree(m_root, {"Save/"}));

        int steps = 0;
        qint64 copiedWhenBroken = 0;
        MoveFileOptions options;
        options.alwaysCopy = !acrossFileSystems;
        // Called during the copy with the number of bytes copied so far; false breaks the copy
        // off. With failingStep 2, the first call lets it go on and the second notes the count and
        // stops it.
        options.copyStep = [&](qint64 copied) {
            if (++steps == failingStep) {
                copiedWhenBroken = copied;
                return false;
            }
            return true;
        };
        QVERIFY(!TryMoveFileNoReplace(source, m_root + "/Save/L1.doc", options).ok());

        // No further call may follow the one that answered false.
        QCOMPARE(steps, failingStep);
        // Proves that the break came partway: some bytes had been copied, but not all of them.
        QVERIFY(copiedWhenBroken > 0 && copiedWhenBroken < content.size());
        QCOMPARE(ReadTestFile(source), content);
        const struct stat after = TestFileStatus(source);
        // The same inode means the source was left in place, not removed and written again with
        // equal content.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        // The partial copy must be gone, under the target's name or any other.
        QCOMPARE(ListTree(m_root + "/Save"), QList<QByteArray>{});
    }

private:
    // Works on the relative names of the data rows and keeps the slash: "Images/x.jpg" has it at
    // index 6, so the first 7 bytes, "Images/", are returned. Without a slash the index is -1 and
    // the result is empty.
    static QByteArray ExtractFilePathOf(const QByteArray &path)
    {
        return path.left(path.lastIndexOf('/') + 1);
    }
};

QTEST_GUILESS_MAIN(TestDisposeFile)
#include "tst_disposefile.moc"
