#include "PurgeTestRig.h"
#include "fixtures/CountingConnection.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

enum class Walk { Images, Letters };

struct WalkBase {
    Names files;
    Names unreferenced;
    QStringList letters;
    QStringList images;
};

// count files in the walk's folder, every other one named by a row.
WalkBase halfNamed(Walk walk, int count)
{
    WalkBase base;
    const bool letters = walk == Walk::Letters;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = (letters ? "L" : "IMG") + QByteArray::number(i) + ".doc";
        // Letters also in a subfolder.
        const QByteArray path =
            letters ? (i % 3 ? "Letters/" : "Letters/2005/") + name : "Images/" + name;
        base.files.append(path);
        if (i % 2) {
            base.unreferenced.append(path);
            continue;
        }
        const QString row = QString::fromLatin1(name);
        (letters ? base.letters : base.images)
            .append(letters ? row : u"C:\\Base\\Images\\"_s + row);
    }
    return base;
}

// The base of driver, rows and files, connected. The rows of an ODBC base go
// in without a flush to disk each, which would take minutes.
std::unique_ptr<WalkRig> openBase(Driver driver, const QByteArray &baseFolder,
                                  const WalkBase &written)
{
    const bool paradox = driver == Driver::Paradox;
    const QString error =
        WriteDriverBase(driver, baseFolder, paradox ? written.letters : QStringList(),
                        paradox ? written.images : QStringList(), written.files);
    if (!error.isEmpty())
        throw EDatabaseError(error);
    auto rig = std::make_unique<WalkRig>(driver, baseFolder);
    if (!paradox) {
        Connection &connection = *rig->database->connection();
        RunSql(connection, u"PRAGMA synchronous = OFF"_s);
        for (const auto &[table, rows] :
             {std::pair{u"Letters"_s, written.letters}, std::pair{u"Images"_s, written.images}}) {
            for (const QString &row : rows)
                connection.execute(u"INSERT INTO %1 (FileName) VALUES (:name)"_s.arg(table),
                                   {{u"name"_s, row}});
        }
    }
    return rig;
}

int runWalk(WalkRig &rig, Walk walk, const QByteArray &baseFolder)
{
    return walk == Walk::Letters
               ? rig.walks.PurgeFolderByTable(baseFolder + "Letters", "L*.*", u"Letters"_s,
                                              u"FileName"_s, u"courriers"_s)
               : rig.walks.PurgeFolderByQuery(baseFolder + "Images", "*.*", u"Images"_s,
                                              u"FileName"_s, u"images"_s);
}

} // namespace

// How many requests a walk sends to the database, counted where the walk
// meets the connection.
class TestWalkRequests : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_odbcFolder;
    PerTestFolder m_temp;
    QByteArray m_base;

private Q_SLOTS:
    void initTestCase() { RegisterStandInDrivers(m_odbcFolder); }
    void init()
    {
        m_temp.renew();
        m_base = m_temp.nativePath() + "/Base/";
    }
    void cleanup() { m_temp.drop(); }

    void requestsDoNotGrowWithTheFiles_data()
    {
        QTest::addColumn<Driver>("driver");
        QTest::addColumn<Walk>("walk");
        QTest::addColumn<int>("columnReads");
        // 3,000 of 6,000 files unreferenced, batches of 1,000: the column is
        // read before the walk and again for each batch, where no stamp tells
        // that the table is unchanged.
        QTest::newRow("ODBC, images") << Driver::Odbc << Walk::Images << 1 + 3;
        QTest::newRow("ODBC, letters") << Driver::Odbc << Walk::Letters << 1 + 3;
        QTest::newRow("Paradox, images") << Driver::Paradox << Walk::Images << 1;
        QTest::newRow("Paradox, letters") << Driver::Paradox << Walk::Letters << 1;
    }

    void requestsDoNotGrowWithTheFiles()
    {
        QFETCH(Driver, driver);
        QFETCH(Walk, walk);
        QFETCH(int, columnReads);
        const WalkBase written = halfNamed(walk, 6000);
        const std::unique_ptr<WalkRig> opened = openBase(driver, m_base, written);
        WalkRig &rig = *opened;
        rig.walks.setBatchLimits({1000, 3600 * 1000});
        CountingConnection &counter = CountingConnection::install(*rig.database);

        QElapsedTimer timer;
        timer.start();
        QCOMPARE(runWalk(rig, walk, m_base), 3000);
        const qint64 elapsed = timer.elapsed();
        // Without a stamp, a confirmation holds for a quarter of a second: a
        // machine slowed by other work may read the column again, once per
        // quarter of a second at most, never once per file.
        const int rereads = driver == Driver::Odbc ? int(elapsed / 250) : 0;
        QVERIFY2(counter.columnReads >= columnReads && counter.columnReads <= columnReads + rereads,
                 qPrintable(u"%1 column reads in %2 ms"_s.arg(counter.columnReads).arg(elapsed)));
        // Besides: the letters table opened once.
        QCOMPARE(counter.requests, counter.columnReads + (walk == Walk::Letters ? 1 : 0));
        QCOMPARE(rig.guard.asked.size(), 0);
        for (const QByteArray &file : written.files)
            QCOMPARE(PathExists(m_base + file), !written.unreferenced.contains(file));
    }

    // The same walk with the batches closed by time alone: still a few
    // requests, however the machine's load stretches the walk.
    void batchesClosedByTime()
    {
        const WalkBase written = halfNamed(Walk::Images, 3000);
        const std::unique_ptr<WalkRig> opened = openBase(Driver::Odbc, m_base, written);
        WalkRig &rig = *opened;
        rig.walks.setBatchLimits({1000000, 200});
        CountingConnection &counter = CountingConnection::install(*rig.database);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(runWalk(rig, Walk::Images, m_base), 1500);
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(counter.requests >= 2, qPrintable(QString::number(counter.requests)));
        QVERIFY2(counter.requests <= 2 + elapsed / 200,
                 qPrintable(u"%1 requests in %2 ms"_s.arg(counter.requests).arg(elapsed)));
    }

    // One request per file, as a measure of the counting itself.
    void literalLookupsAskForEachFile()
    {
        const WalkBase written = halfNamed(Walk::Images, 400);
        const std::unique_ptr<WalkRig> opened = openBase(Driver::Odbc, m_base, written);
        WalkRig &rig = *opened;
        PurgeWalks walks(rig.table, rig.query, rig.settings, rig.progress, rig.guard, rig.disposal,
                         LookupStrategy::Literal);
        CountingConnection &counter = CountingConnection::install(*rig.database);
        QCOMPARE(walks.PurgeFolderByQuery(m_base + "Images", "*.*", u"Images"_s, u"FileName"_s,
                                          u"images"_s),
                 200);
        QVERIFY2(counter.statements >= 400, qPrintable(QString::number(counter.statements)));
    }

    void fallbackWhenTheColumnCannotBeRead_data()
    {
        QTest::addColumn<Walk>("walk");
        QTest::newRow("images") << Walk::Images;
        QTest::newRow("letters") << Walk::Letters;
    }

    // The walk then asks about each file itself, and a row added during the
    // walk saves every file looked up after it.
    void fallbackWhenTheColumnCannotBeRead()
    {
        QFETCH(Walk, walk);
        const bool letters = walk == Walk::Letters;
        const QByteArray folder = letters ? "Letters" : "Images";
        const Names names = {"L1.doc", "L2.doc", "L3.doc", "L4.doc", "L5.doc", "L6.doc"};
        Names files;
        for (const QByteArray &name : names)
            files.append(folder + '/' + name);
        QCOMPARE(WriteDriverBase(Driver::Odbc, m_base, {u"OTHER.doc"_s}, {u"OTHER.doc"_s}, files),
                 QString());
        WalkRig rig(Driver::Odbc, m_base);
        CountingConnection &counter = CountingConnection::install(*rig.database);
        counter.refuseColumnReads = true;
        ActingProgress progress;
        PurgeWalks walks(rig.table, rig.query, rig.settings, progress, rig.guard, rig.disposal);
        progress.actAtPump = 2;
        progress.action = [&] {
            for (const QByteArray &name : names)
                RunSql(counter.inner(),
                       u"INSERT INTO %1 (FileName) VALUES ('%2')"_s.arg(
                           letters ? u"Letters"_s : u"Images"_s, QString::fromLatin1(name)));
        };
        const int total = letters ? walks.PurgeFolderByTable(m_base + folder, "L*.*", u"Letters"_s,
                                                             u"FileName"_s, u"courriers"_s)
                                  : walks.PurgeFolderByQuery(m_base + folder, "*.*", u"Images"_s,
                                                             u"FileName"_s, u"images"_s);

        // Only the file looked up before the rows came is gone.
        QCOMPARE(total, 1);
        QCOMPARE(ListTree(m_base + folder).size(), 5);
        QCOMPARE(progress.steps, 6);
        QVERIFY(counter.columnReads >= 1);
        // Each file was asked about, while counting and while walking.
        QVERIFY2(counter.requests - counter.columnReads >= 2 * 6,
                 qPrintable(QString::number(counter.requests)));
    }
};

QTEST_GUILESS_MAIN(TestWalkRequests)
#include "tst_walkrequests.moc"
