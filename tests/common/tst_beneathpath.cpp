/*
 * Checks that paths opened or created relative to a root descriptor cannot leave that root. Before
 * each row init builds a tree with an outside folder beside the root and opens the root as
 * m_rootFd, where the calls under test start. The open and openFolder tables run their rows once
 * per BeneathRoad through addOnBothRoads, while makeFolders has no road column. A success is
 * judged by the identity of the entry reached and a refusal by errno, which open and makeFolders
 * copy before other calls can change it.
 */
#include "common/BeneathPath.h"
#include "common/FileDescriptor.h"
#include "fixtures/FileTree.h"
#include "fixtures/TestFolders.h"

#include <QTest>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

// Lets a BeneathRoad be stored as a column value, which addColumn, the row stream and QFETCH need.
Q_DECLARE_METATYPE(BeneathRoad)

namespace {

// The status of what a descriptor holds.
struct stat statusOf(int fd)
{
    // Zeroed first, so a failed fstat gives a defined value instead of stack remains.
    struct stat info {};
    ::fstat(fd, &info);
    return info;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    // Inode numbers are unique within one file system, so the device has to match too.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Runs a row on both roads: the kernel's and the walk by descriptors.
void addOnBothRoads(const char *name, const std::function<void(QTestData &)> &columns)
{
    // "plain file" becomes the rows "kernel, plain file" and "walk, plain file", so a failure
    // names its road.
    for (const BeneathRoad road : {BeneathRoad::Best, BeneathRoad::Walk}) {
        QTestData &row =
            QTest::addRow("%s, %s", road == BeneathRoad::Best ? "kernel" : "walk", name);
        // The road is streamed before the other values, so a table using this helper must declare
        // "road" as its first column.
        row << road;
        columns(row);
    }
}

} // namespace

// Paths resolved below a root folder on the real file system: every way out
// (a "..", an absolute or climbing link, an absolute path) is refused, on the
// kernel's road and on the walk that stands in for it.
class TestBeneathPath : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;
    // The temporary folder itself, which holds both outside/ and root/; the root that paths are
    // resolved below is m_inside.
    QByteArray m_root;
    QByteArray m_inside;
    // Open on m_inside for the length of one row.
    FileDescriptor m_rootFd;

private Q_SLOTS:
    // Runs before each data row, so files that one row creates are not seen by the next.
    void init()
    {
        m_temp.renew();
        m_root = m_temp.nativePath();
        m_inside = m_root + "/root";
        QVERIFY(MakeTree(m_root, {
                                     "outside/secret.txt",
                                     "outside/dir/",
                                     "root/in/a.txt",
                                     "root/in/sub/",
                                     "root/up -> ../outside",
                                     "root/in/climb -> ../../outside/secret.txt",
                                     "root/inner -> in",
                                     "root/in/back -> ../in",
                                     "root/inner-file -> in/a.txt",
                                     "root/loop -> loop",
                                 }));
        // These two targets are absolute, so they depend on where the temporary folder lies. The
        // first leads out of the root, the second back into it.
        QVERIFY(::symlink((m_root + "/outside").constData(), (m_inside + "/abs").constData()) == 0);
        QVERIFY(::symlink((m_inside + "/in").constData(), (m_inside + "/abs-in").constData()) == 0);
        // O_PATH gives a handle that serves as a starting point for lookups but cannot itself be
        // read.
        m_rootFd.adopt(::open(m_inside.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        QVERIFY(m_rootFd.isValid());
    }
    void cleanup()
    {
        // The descriptor is closed before the folder it refers to is dropped.
        m_rootFd.reset();
        m_temp.drop();
    }

    void open_data()
    {
        QTest::addColumn<BeneathRoad>("road");
        QTest::addColumn<QByteArray>("relative");
        QTest::addColumn<int>("flags");
        // The entry reached, relative to the temporary folder; empty when refused.
        QTest::addColumn<QByteArray>("reached");
        QTest::addColumn<int>("error");
        const int file = O_RDONLY;
        const int folder = O_RDONLY | O_DIRECTORY;
        // Streams the values in the order of the columns after "road": relative, flags, reached,
        // error.
        const auto row = [](const char *name, const QByteArray &relative, int flags,
                            const QByteArray &reached, int error) {
            addOnBothRoads(name,
                           [=](QTestData &data) { data << relative << flags << reached << error; });
        };
        row("plain file", "in/a.txt", file, "root/in/a.txt", 0);
        row("the root itself", "", folder, "root", 0);
        row("dot", ".", folder, "root", 0);
        row("doubled separators", "in//a.txt", file, "root/in/a.txt", 0);
        // Goes down into in/sub, back up to in, then to a.txt, without rising above the root.
        row("dot-dot that stays inside", "in/sub/../a.txt", file, "root/in/a.txt", 0);
        row("relative link inside", "inner/a.txt", file, "root/in/a.txt", 0);
        // The link in/back holds "../in": from root/in it climbs to the root and comes down into
        // in again, so the climb stays inside.
        row("link climbing back inside", "in/back/a.txt", file, "root/in/a.txt", 0);
        row("last component a link inside", "inner-file", file, "root/in/a.txt", 0);
        // The secret file does exist, so a lookup that got out would succeed here instead of
        // failing for lack of a file.
        row("dot-dot out", "../outside/secret.txt", file, "", EXDEV);
        row("dot-dot out from below", "in/../../outside/secret.txt", file, "", EXDEV);
        row("dot-dot as last component", "..", folder, "", EXDEV);
        row("relative link out", "up/secret.txt", file, "", EXDEV);
        // From root/in the target "../../outside/secret.txt" climbs two levels, one above the
        // root.
        row("last component a link out", "in/climb", file, "", EXDEV);
        row("absolute link", "abs/secret.txt", file, "", EXDEV);
        // An absolute target is refused even though it names a folder inside the root.
        row("absolute link back inside", "abs-in/a.txt", file, "", EXDEV);
        row("absolute path", m_root + "/outside/secret.txt", file, "", EXDEV);
        // The link names itself, so following it never reaches an entry and must end in ELOOP.
        row("link loop", "loop/x", file, "", ELOOP);
        row("missing", "in/missing.txt", file, "", ENOENT);
        row("file on the way", "in/a.txt/x", file, "", ENOTDIR);
        // With O_NOFOLLOW the descriptor must be of the link "inner", not of the folder "in" it
        // points to.
        row("link itself asked for", "inner", O_PATH | O_NOFOLLOW, "root/inner", 0);
    }
    // An empty "reached" marks a row that must be refused with the given errno; otherwise the
    // descriptor must be of the entry named there.
    void open()
    {
        QFETCH(BeneathRoad, road);
        QFETCH(QByteArray, relative);
        QFETCH(int, flags);
        QFETCH(QByteArray, reached);
        QFETCH(int, error);
        // Cleared so that an error left by an earlier call cannot pass for the expected one.
        errno = 0;
        const FileDescriptor fd(OpenBeneath(m_rootFd.get(), relative, flags, 0, road));
        const int got = errno;
        if (reached.isEmpty()) {
            QVERIFY(!fd.isValid());
            QCOMPARE(got, error);
            return;
        }
        QVERIFY2(fd.isValid(), std::strerror(got));
        // Comparing identity instead of content works for folders and links as well as for files.
        QVERIFY(sameFile(statusOf(fd.get()), TestFileStatus(m_root + '/' + reached)));
        // No row passes O_CLOEXEC, so the flag found here was added by OpenBeneath.
        QCOMPARE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    }

    void openFolder_data()
    {
        QTest::addColumn<BeneathRoad>("road");
        // The road is the one column, so the callback has nothing to add.
        addOnBothRoads("folder", [](QTestData &) {});
    }
    void openFolder()
    {
        QFETCH(BeneathRoad, road);
        // The path runs through the link inner -> in, hence the comparison with in/sub.
        const FileDescriptor folder(OpenFolderBeneath(m_rootFd.get(), "inner/sub", road));
        QVERIFY(folder.isValid());
        QVERIFY(sameFile(statusOf(folder.get()), TestFileStatus(m_inside + "/in/sub")));
        // Usable for the *at calls, and readable (it can be synced and listed).
        QVERIFY(WriteTestFile(m_inside + "/in/sub/f", "x"));
        struct stat info;
        QCOMPARE(::fstatat(folder.get(), "f", &info, 0), 0);
        // fsync fails with EBADF on an O_PATH descriptor, so this proves the folder was really
        // opened.
        QCOMPARE(::fsync(folder.get()), 0);
        // A file is refused with ENOTDIR, and a link leading out of the root with EXDEV.
        QVERIFY(OpenFolderBeneath(m_rootFd.get(), "in/a.txt", road) < 0);
        QCOMPARE(errno, ENOTDIR);
        QVERIFY(OpenFolderBeneath(m_rootFd.get(), "up", road) < 0);
        QCOMPARE(errno, EXDEV);
    }

    void makeFolders_data()
    {
        QTest::addColumn<QByteArray>("relative");
        // The folder expected, relative to the temporary folder; empty when the call must be
        // refused.
        QTest::addColumn<QByteArray>("made");
        QTest::addColumn<int>("error");
        QTest::newRow("new folders") << "in/new/deeper"_ba
                                     << "root/in/new/deeper"_ba << 0;
        QTest::newRow("existing") << "in/sub"_ba
                                  << "root/in/sub"_ba << 0;
        QTest::newRow("through a link inside") << "inner/new"_ba
                                               << "root/in/new"_ba << 0;
        QTest::newRow("through a link out") << "up/new/deeper"_ba
                                            << ""_ba << EXDEV;
        // outside/dir exists, so a call that followed the link could make "new" there, and the
        // listing of outside would show it.
        QTest::newRow("through an absolute link") << "abs/dir/new"_ba
                                                  << ""_ba << EXDEV;
        QTest::newRow("dot-dot out") << "in/../../outside/new"_ba
                                     << ""_ba << EXDEV;
        QTest::newRow("a file on the way") << "in/a.txt/new"_ba
                                           << ""_ba << ENOTDIR;
    }
    void makeFolders()
    {
        QFETCH(QByteArray, relative);
        QFETCH(QByteArray, made);
        QFETCH(int, error);
        // Listed before the call, to be compared with the listing after it.
        const QList<QByteArray> outside = ListTree(m_root + "/outside");
        errno = 0;
        const FileDescriptor folder(MakeFoldersBeneath(m_rootFd.get(), relative));
        // Copied at once, because ListTree makes system calls of its own that may change errno.
        const int got = errno;
        // Nothing is ever made outside the root.
        QCOMPARE(ListTree(m_root + "/outside"), outside);
        if (made.isEmpty()) {
            QVERIFY(!folder.isValid());
            QCOMPARE(got, error);
            return;
        }
        QVERIFY2(folder.isValid(), std::strerror(got));
        QVERIFY(S_ISDIR(TestFileStatus(m_root + '/' + made).st_mode));
        // The descriptor returned must be of the deepest folder, not of one of its parents.
        QVERIFY(sameFile(statusOf(folder.get()), TestFileStatus(m_root + '/' + made)));
    }
};

QTEST_GUILESS_MAIN(TestBeneathPath)
#include "tst_beneathpath.moc"
