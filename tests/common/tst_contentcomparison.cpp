/*
 * Checks two comparisons: SameContent on a pair of open files, and SameEntryContent on a pair of
 * names looked up in open folders. The sameContent table puts the same two files through both
 * calls and expects one answer. The entries table covers links, folders, fifos and missing names,
 * which go through SameEntryContent alone.
 */
#include "common/ContentComparison.h"
#include "common/FileDescriptor.h"
#include "fixtures/FileTree.h"
#include "fixtures/TestFolders.h"

#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

// Content compared on real files: sizes, bytes across read blocks, links by
// their target, and never a folder.
class TestContentComparison : public QObject {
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

    void sameContent_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("same");
        // The size is odd, so it is no multiple of an even block size and such reads end in a
        // partial block.
        const QByteArray big = RandomTestContent(3 * 1024 * 1024 + 17);
        QByteArray lastByte = big;
        // Inverting every bit guarantees a byte different from the random one, whatever its value.
        lastByte[lastByte.size() - 1] = char(~lastByte.back());
        QByteArray firstByte = big;
        firstByte[0] = char(~firstByte[0]);
        QTest::newRow("equal") << "document"_ba
                               << "document"_ba << true;
        QTest::newRow("both empty") << ""_ba
                                    << ""_ba << true;
        // Both are 8 bytes long, so the size cannot tell them apart and the bytes must be read.
        QTest::newRow("same size, other bytes") << "document"_ba
                                                << "documenT"_ba << false;
        QTest::newRow("other size") << "document"_ba
                                    << "document "_ba << false;
        QTest::newRow("large, equal") << big << big << true;
        QTest::newRow("large, last byte differs") << big << lastByte << false;
        // Differs in the first byte alone, so a comparison that checked just the end would miss
        // it.
        QTest::newRow("large, first byte differs") << big << firstByte << false;
    }
    void sameContent()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, same);
        QVERIFY(WriteTestFile(m_root + "/a", a));
        QVERIFY(WriteTestFile(m_root + "/b", b));
        const FileDescriptor fdA(::open((m_root + "/a").constData(), O_RDONLY | O_CLOEXEC));
        const FileDescriptor fdB(::open((m_root + "/b").constData(), O_RDONLY | O_CLOEXEC));
        // Offsets moved by earlier reads do not matter.
        char skip[3];
        // Moves the offset of a but not of b, so comparing from the current offsets would pair the
        // wrong bytes. An empty file gives 0 here, which is no error.
        QVERIFY(::read(fdA.get(), skip, sizeof skip) >= 0);
        QCOMPARE(SameContent(fdA.get(), fdB.get()), same);
        const FileDescriptor folder(::open(m_root.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat status {};
        // The same files are now named relative to the folder, and the result must agree with
        // SameContent.
        QCOMPARE(SameEntryContent(folder.get(), "a", folder.get(), "b", &status), same);
        if (same) {
            // On a match the status filled in is that of the second entry, b, which its inode
            // number shows.
            QCOMPARE(status.st_ino, TestFileStatus(m_root + "/b").st_ino);
        }
    }

    // Names refer to the tree that entries() builds, where l1 and l2 both hold the target "f" and
    // l3 holds "d1".
    void entries_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("links, one target") << "l1"_ba
                                           << "l2"_ba << true;
        QTest::newRow("links, other targets") << "l1"_ba
                                              << "l3"_ba << false;
        // The link is not followed, so it differs from f although it leads there.
        QTest::newRow("a link and the file it names") << "l1"_ba
                                                      << "f"_ba << false;
        // Both folders are empty, and still they do not count as the same.
        QTest::newRow("folders") << "d1"_ba
                                 << "d2"_ba << false;
        // A missing entry gives a plain false.
        QTest::newRow("a missing entry") << "f"_ba
                                         << "missing"_ba << false;
        // Opening a fifo for reading normally blocks until a writer comes, so a comparison that
        // simply opened both could hang.
        QTest::newRow("a fifo") << "fifo"_ba
                                << "fifo2"_ba << false;
    }
    void entries()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, same);
        QVERIFY(MakeTree(m_root, {"f", "d1/", "d2/", "l1 -> f", "l2 -> f", "l3 -> d1"}));
        QCOMPARE(::mkfifo((m_root + "/fifo").constData(), 0600), 0);
        QCOMPARE(::mkfifo((m_root + "/fifo2").constData(), 0600), 0);
        const FileDescriptor folder(::open(m_root.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        // The status argument is left out here, so this also covers the call without it.
        QCOMPARE(SameEntryContent(folder.get(), a, folder.get(), b), same);
    }
};

QTEST_GUILESS_MAIN(TestContentComparison)
#include "tst_contentcomparison.moc"
