/*
 * Compares two ways of asking whether a path is a folder, one that follows a final link and one
 * that does not. Before each row a fresh tree of folders, files and links is made, and both
 * functions are then called on the same path, their answers being errno values with 0 for a
 * folder.
 */
#include "common/IsFolder.h"
#include "fixtures/FileTree.h"
#include "fixtures/TestFolders.h"

#include <QTest>
#include <cerrno>

using namespace Qt::StringLiterals;

// A folder, and what only looks like one, with links followed and not.
class TestIsFolder : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;
    QByteArray m_root;

private Q_SLOTS:
    // Qt Test runs this before each data row, not once per method.
    void init()
    {
        m_temp.renew();
        m_root = m_temp.nativePath();
        QVERIFY(MakeTree(m_root, {"Letters/", "Letters/L1.doc", "Lien -> Letters",
                                  "LienFichier -> Letters/L1.doc", "broken -> absent",
                                  "boucle -> boucle", "plain"}));
    }
    void cleanup() { m_temp.drop(); }

    void isFolder_data()
    {
        QTest::addColumn<QByteArray>("path"); // below the root; empty for an empty path
        QTest::addColumn<int>("followed");    // what IsFolder says
        QTest::addColumn<int>("notFollowed"); // what IsFolderNoFollow says

        QTest::newRow("folder") << "Letters"_ba << 0 << 0;
        QTest::newRow("folder with separator") << "Letters/"_ba << 0 << 0;
        QTest::newRow("link to a folder") << "Lien"_ba << 0 << ENOTDIR;
        // The final separator makes the system resolve the link, so even the check that does not
        // follow it sees a folder.
        QTest::newRow("link to a folder, with separator") << "Lien/"_ba << 0 << 0;
        QTest::newRow("file") << "plain"_ba << ENOTDIR << ENOTDIR;
        QTest::newRow("link to a file") << "LienFichier"_ba << ENOTDIR << ENOTDIR;
        // Followed, the target is missing; not followed, the link is there but is no folder.
        QTest::newRow("dangling link") << "broken"_ba << ENOENT << ENOTDIR;
        QTest::newRow("link to itself") << "boucle"_ba << ELOOP << ENOTDIR;
        QTest::newRow("missing") << "absent"_ba << ENOENT << ENOENT;
        QTest::newRow("below a file") << "plain/Images"_ba << ENOTDIR << ENOTDIR;
        // Only the last part of a path is spared from following: Lien is passed through both
        // times.
        QTest::newRow("through a link to a folder") << "Lien/L1.doc"_ba << ENOTDIR << ENOTDIR;
        QTest::newRow("empty path") << QByteArray() << ENOENT << ENOENT;
    }
    void isFolder()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, followed);
        QFETCH(int, notFollowed);
        // Joining an empty path to the root would name the root itself, which is a folder.
        const QByteArray full = path.isEmpty() ? QByteArray() : m_root + '/' + path;
        QCOMPARE(IsFolder(full).error, followed);
        QCOMPARE(IsFolderNoFollow(full).error, notFollowed);
    }
};

QTEST_GUILESS_MAIN(TestIsFolder)
#include "tst_isfolder.moc"
