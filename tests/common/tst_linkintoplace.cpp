/*
 * Writes to a file that has no name yet and then links it into a folder, checking what the folder
 * holds before and after. Each case runs on both roads: with the name free, the finished file must
 * appear under it; with the name taken, the call must report TargetExists and leave the folder as
 * it was. The test is skipped where the system cannot offer the road or nameless files.
 */
#include "common/FileDescriptor.h"
#include "common/LinkIntoPlace.h"
#include "fixtures/FileTree.h"
#include "fixtures/TestFolders.h"

#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(LinkRoad)

// An anonymous file given its name, on both roads, never over an entry.
class TestLinkIntoPlace : public QObject {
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

    void linkIntoPlace_data()
    {
        QTest::addColumn<LinkRoad>("road");
        QTest::addColumn<QList<QByteArray>>("tree"); // what the folder holds before
        QTest::addColumn<int>("error");

        // Each case below is repeated for both roads, with the road's name added to the row's.
        const struct {
            const char *name;
            LinkRoad road;
        } roads[] = {{"through /proc", LinkRoad::Best}, {"by descriptor", LinkRoad::ByDescriptor}};
        for (const auto &road : roads) {
            QTest::addRow("name free, %s", road.name)
                << road.road << QList<QByteArray>{"other.doc"} << 0;
            QTest::addRow("name taken by a file, %s", road.name)
                << road.road << QList<QByteArray>{"L1.doc"} << int(FileResult::TargetExists);
            // The link leads nowhere, so a check that followed it would take the name for free.
            QTest::addRow("name taken by a dangling link, %s", road.name)
                << road.road << QList<QByteArray>{"L1.doc -> nowhere"}
                << int(FileResult::TargetExists);
            QTest::addRow("name taken by a folder, %s", road.name)
                << road.road << QList<QByteArray>{"L1.doc/"} << int(FileResult::TargetExists);
        }
    }
    void linkIntoPlace()
    {
        QFETCH(LinkRoad, road);
        QFETCH(QList<QByteArray>, tree);
        QFETCH(int, error);
        // Linking by descriptor needs CAP_DAC_READ_SEARCH.
        if (road == LinkRoad::ByDescriptor && ::geteuid() != 0)
            QSKIP("linking by descriptor needs root");

        QVERIFY(MakeTree(m_root, tree));
        const QList<QByteArray> before = ListTree(m_root);
        const FileDescriptor folder(::open(m_root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        FileDescriptor file(OpenAnonymousFile(folder.get()));
        // errno belongs to the call just above, so nothing that could change it may come between
        // the two.
        if (!file.isValid() && AnonymousFilesUnsupported(errno))
            QSKIP("no anonymous files on this file system");
        QVERIFY(file.isValid());
        // The content is complete before the name exists, so nobody can find a half-written file
        // under it.
        const QByteArray content = "the new letter";
        QVERIFY(WriteAll(file.get(), content.constData(), size_t(content.size())));
        // Nameless until linked.
        QCOMPARE(ListTree(m_root), before);

        QCOMPARE(LinkIntoPlace(file.get(), folder.get(), "L1.doc", road).error, error);
        // Closes the descriptor before looking: a file that was never linked vanishes at this
        // point, while a linked one stays.
        QVERIFY(file.reset());
        if (error == 0) {
            QList<QByteArray> expected = before + QList<QByteArray>{"L1.doc"};
            std::sort(expected.begin(), expected.end());
            QCOMPARE(ListTree(m_root), expected);
            QCOMPARE(ReadTestFile(m_root + "/L1.doc"), content);
            // The mask strips the file type from st_mode and leaves the permission bits, which
            // must let the owner alone read and write.
            QCOMPARE(TestFileStatus(m_root + "/L1.doc").st_mode & 07777, mode_t(0600));
        } else {
            // What was there stays as it was, and the file is gone with its descriptor.
            QCOMPARE(ListTree(m_root), before);
            // True only for the row with a plain file, since the link and the folder are spelled
            // differently in the list. MakeTree's file holds its own path as content, so other
            // bytes would mean it was overwritten.
            if (tree.contains("L1.doc"))
                QCOMPARE(ReadTestFile(m_root + "/L1.doc"), "L1.doc"_ba);
        }
    }
};

QTEST_GUILESS_MAIN(TestLinkIntoPlace)
#include "tst_linkintoplace.moc"
