/*
 * Renames entries between two open folders and checks that an occupied target is left alone, by
 * the direct call and by both fallbacks. addRoadRows turns each case into three rows, one per
 * road, so that they are held to the same result. After each rename the error, the whole tree and
 * the inode are compared, which shows that the entry was moved and not copied. Two further tests
 * cover the caller's own removal of the old name and a target on another file system.
 */
#include "common/FileDescriptor.h"
#include "common/RenameNoReplace.h"
#include "fixtures/FileTree.h"
#include "fixtures/TestFolders.h"
#include "fixtures/TmpfsMount.h"

#include <QTest>
#include <cerrno>
#include <fcntl.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(RenameRoad)
Q_DECLARE_METATYPE(RenameFallback)

namespace {

// Returns a bare descriptor, or -1 on failure; the callers hand it at once to a FileDescriptor,
// which closes it.
int openFolder(const QByteArray &path)
{
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Every road a rename can take: the one call, and each fallback as on a file
// system without RENAME_NOREPLACE.
void addRoadRows(const char *what, const std::function<void(QTestData &)> &columns)
{
    const struct {
        const char *name;
        RenameRoad road;
        RenameFallback fallback;
    } roads[] = {
        {"one call", RenameRoad::Best, RenameFallback::LinkThenRemove},
        {"hard link", RenameRoad::Fallback, RenameFallback::LinkThenRemove},
        {"rename if free", RenameRoad::Fallback, RenameFallback::RenameIfFree},
    };
    for (const auto &road : roads) {
        QTestData &row = QTest::addRow("%s, %s", what, road.name);
        // Values fill a row in the order the columns were declared, so a data method that uses
        // this has to declare road and fallback first. The callback then adds the rest.
        row << road.road << road.fallback;
        columns(row);
    }
}

} // namespace

// Renaming that never replaces, on every road, against real entries.
class TestRenameNoReplace : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;
    QByteArray m_root;

private Q_SLOTS:
    void init()
    {
        m_temp.renew();
        m_root = m_temp.nativePath();
    }
    void cleanup() { m_temp.drop(); }

    void rename_data()
    {
        QTest::addColumn<RenameRoad>("road");
        QTest::addColumn<RenameFallback>("fallback");
        QTest::addColumn<QList<QByteArray>>("tree");
        QTest::addColumn<QByteArray>("from"); // below the root
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<int>("error");
        QTest::addColumn<QList<QByteArray>>("after");

        // Both folders exist in each case, because the test opens them before it renames.
        const QList<QByteArray> folders{"A/", "B/"};
        addRoadRows("target absent", [&](QTestData &row) {
            row << folders + QList<QByteArray>{"A/L1.doc"} << "A/L1.doc"_ba
                << "B/L1.doc"_ba << 0 << QList<QByteArray>{"A/", "B/", "B/L1.doc"};
        });
        // Source and target folder are the same here, opened twice through separate descriptors.
        addRoadRows("within one folder", [&](QTestData &row) {
            row << folders + QList<QByteArray>{"A/L1.doc"} << "A/L1.doc"_ba
                << "A/L2.doc"_ba << 0 << QList<QByteArray>{"A/", "A/L2.doc", "B/"};
        });
        addRoadRows("target exists", [&](QTestData &row) {
            const QList<QByteArray> tree = folders + QList<QByteArray>{"A/L1.doc", "B/L1.doc"};
            row << tree << "A/L1.doc"_ba
                << "B/L1.doc"_ba << int(FileResult::TargetExists)
                << QList<QByteArray>{"A/", "A/L1.doc", "B/", "B/L1.doc"};
        });
        // The target name is taken although opening it would fail, so a check that follows links
        // would wrongly find it free.
        addRoadRows("dangling link at the target", [&](QTestData &row) {
            row << folders + QList<QByteArray>{"A/L1.doc", "B/L1.doc -> nowhere"} << "A/L1.doc"_ba
                << "B/L1.doc"_ba << int(FileResult::TargetExists)
                << QList<QByteArray>{"A/", "A/L1.doc", "B/", "B/L1.doc -> nowhere"};
        });
        addRoadRows("folder at the target", [&](QTestData &row) {
            row << folders + QList<QByteArray>{"A/L1.doc", "B/L1.doc/"} << "A/L1.doc"_ba
                << "B/L1.doc"_ba << int(FileResult::TargetExists)
                << QList<QByteArray>{"A/", "A/L1.doc", "B/", "B/L1.doc/"};
        });
        // The link itself moves and its text stays "L1.doc", so it dangles once it is in B. A road
        // that followed the link would give the new name to the file A/L1.doc instead.
        addRoadRows("link renamed as a link", [&](QTestData &row) {
            row << folders + QList<QByteArray>{"A/L -> L1.doc", "A/L1.doc"} << "A/L"_ba
                << "B/L"_ba << 0 << QList<QByteArray>{"A/", "A/L1.doc", "B/", "B/L -> L1.doc"};
        });
        addRoadRows("source missing", [&](QTestData &row) {
            row << folders << "A/L1.doc"_ba
                << "B/L1.doc"_ba << ENOENT << folders;
        });
    }
    void rename()
    {
        QFETCH(RenameRoad, road);
        QFETCH(RenameFallback, fallback);
        QFETCH(QList<QByteArray>, tree);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(int, error);
        QFETCH(QList<QByteArray>, after);

        QVERIFY(MakeTree(m_root, tree));
        // Read before the rename, to be compared afterwards with the entry at the new name on
        // success or at the old one on failure.
        const ino_t inode = TestFileStatus(m_root + '/' + from).st_ino;
        // "A/L1.doc" is split at its slash: "A" is opened as the folder, and "L1.doc" is passed as
        // the name relative to it.
        const FileDescriptor fromFolder(openFolder(m_root + '/' + from.left(from.indexOf('/'))));
        const FileDescriptor toFolder(openFolder(m_root + '/' + to.left(to.indexOf('/'))));
        QVERIFY(fromFolder.isValid() && toFolder.isValid());

        // removeOldName is left unset, and yet the rows for the hard link expect the old name to
        // be gone: without a callback the removal is done by RenameNoReplace.
        RenameNoReplaceOptions options;
        options.road = road;
        options.fallback = fallback;
        const FileResult result =
            RenameNoReplace(fromFolder.get(), from.mid(from.indexOf('/') + 1), toFolder.get(),
                            to.mid(to.indexOf('/') + 1), options);
        QCOMPARE(result.error, error);
        QCOMPARE(ListTree(m_root), after);
        // The very entry moved, or stayed.
        QCOMPARE(TestFileStatus(m_root + '/' + (result.ok() ? to : from)).st_ino, inode);
    }

    // The hard link leaves the old name to the caller's removal, which
    // finds both names on one file and whose answer is the rename's.
    void fallbackLeavesTheOldNameToTheCaller_data()
    {
        QTest::addColumn<int>("removal");
        QTest::newRow("removal done") << 0;
        QTest::newRow("removal refused") << int(FileResult::ChangedMeanwhile);
    }
    void fallbackLeavesTheOldNameToTheCaller()
    {
        QFETCH(int, removal);
        // B is empty at the start, so the link can be made and the removal is reached.
        QVERIFY(MakeTree(m_root, {"A/L1.doc", "B/"}));
        const FileDescriptor a(openFolder(m_root + "/A"));
        const FileDescriptor b(openFolder(m_root + "/B"));

        // The fallback keeps its default value, and the test relies on that being the hard link:
        // the callback must run and both names must remain.
        RenameNoReplaceOptions options;
        options.road = RenameRoad::Fallback;
        bool called = false;
        options.removeOldName = [&] {
            called = true;
            const struct stat oldName = TestFileStatus(m_root + "/A/L1.doc");
            const struct stat newName = TestFileStatus(m_root + "/B/L1.doc");
            // At this moment both names have to exist with one inode. The zero check is needed
            // because two missing entries would otherwise compare as equal. EIO then turns up as
            // the error of the rename.
            if (oldName.st_ino == 0 || oldName.st_ino != newName.st_ino)
                return FileResult::failed(EIO);
            // A removal value of 0 stands for success here, so the same line serves both rows.
            return FileResult::failed(removal);
        };
        QCOMPARE(RenameNoReplace(a.get(), "L1.doc", b.get(), "L1.doc", options).error, removal);
        QVERIFY(called);
        // The callback only reports and removes nothing, so the old name is still there in both
        // rows. A refused removal does not take the new name back either.
        QCOMPARE(ListTree(m_root), (QList<QByteArray>{"A/", "A/L1.doc", "B/", "B/L1.doc"}));
    }

    // Across file systems nothing is renamed, whatever the road: the caller
    // copies instead.
    void acrossFileSystems_data()
    {
        QTest::addColumn<RenameRoad>("road");
        QTest::addColumn<RenameFallback>("fallback");
        // The callback is empty because only the two columns of addRoadRows are declared.
        addRoadRows("across file systems", [](QTestData &) {});
    }
    void acrossFileSystems()
    {
        QFETCH(RenameRoad, road);
        QFETCH(RenameFallback, fallback);
        QVERIFY(MakeTree(m_root, {"A/L1.doc", "B/"}));
        // Covers the folder B with another file system until the end of the test. Its declaration
        // comes before the descriptors, so they are closed first and do not keep the mount busy
        // when it is taken down.
        const TmpfsMount other(m_root + "/B", "1m");
        if (!other.isMounted())
            QSKIP(other.error().constData());
        const FileDescriptor a(openFolder(m_root + "/A"));
        // Must be opened after the mount: opened earlier, it would refer to the folder underneath,
        // which is on the same file system as A.
        const FileDescriptor b(openFolder(m_root + "/B"));

        RenameNoReplaceOptions options;
        options.road = road;
        options.fallback = fallback;
        QCOMPARE(RenameNoReplace(a.get(), "L1.doc", b.get(), "L1.doc", options).error, EXDEV);
        // The source is untouched, and no partial entry is left in B by a fallback that got
        // halfway.
        QCOMPARE(ListTree(m_root), (QList<QByteArray>{"A/", "A/L1.doc", "B/"}));
    }
};

QTEST_GUILESS_MAIN(TestRenameNoReplace)
#include "tst_renamenoreplace.moc"
