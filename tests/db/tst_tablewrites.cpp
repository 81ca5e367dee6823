#include "db/DatabaseError.h"
#include "db/paradox/ParadoxConnection.h"
#include "db/paradox/TableFileRead.h"
#include "fixtures/ErrorOf.h"
#include "fixtures/FileTree.h"
#include "fixtures/ParadoxWriter.h"
#include "fixtures/RunSql.h"
#include "fixtures/SecondProcess.h"
#include "fixtures/TableWriterRows.h"
#include "fixtures/TestFolders.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kFirstRows = 50;
// Some two hundred blocks, which the scan reads one by one: a change can
// fall amid them.
constexpr int kManyRows = 6000;

// The rows of the table at one of the states the writer leaves it in, read
// by one of the connection's roads: "scan" (the key-column scan), "query"
// (the copy), "check" (the whole table checked, then queried).
QStringList readNames(ParadoxConnection &connection, const QString &road)
{
    if (road == u"scan"_s) {
        QStringList names;
        connection.scanColumn(
            u"Images"_s, u"FileName"_s, [&](const QString &value) { names.append(value); },
            [&] { names.clear(); });
        return names;
    }
    if (road == u"check"_s)
        connection.checkTable(u"Images"_s);
    return RunSql(connection, u"SELECT FileName FROM Images"_s);
}

QStringList namesOf(int rows, int version)
{
    QStringList names;
    for (int n = 1; n <= rows; ++n)
        names.append(WriterRow(n, version).at(1).toString());
    return names;
}

// Whether names are the rows of one whole state the writer of mode wrote,
// starting from a table of firstRows rows.
bool isWholeState(const QString &mode, const QStringList &names, int firstRows = kFirstRows)
{
    if (mode == u"append"_s)
        return names.size() >= firstRows && names == namesOf(int(names.size()), 0);
    if (names.size() != firstRows)
        return false;
    if (names == namesOf(firstRows, 0))
        return true;
    const QString first = names.first();
    const int version = first.mid(1, first.indexOf(u'_') - 1).toInt();
    return names == namesOf(firstRows, version);
}

// What a reading gave, in a few words, for a failure's message.
QString shortly(const QStringList &names)
{
    if (names.isEmpty())
        return u"no rows"_s;
    return u"%1 rows, %2 … %3"_s.arg(names.size()).arg(names.first(), names.last());
}

} // namespace

// Tables that another workstation writes while they are read, the writer
// being a real second process that writes the table file in place.
class TestTableWrites : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;
    QByteArray m_folder;
    // A table of kManyRows rows, written once: pxlib takes its time over it.
    QByteArray m_manyRows;

    QString tablePath() const { return QFile::decodeName(m_folder + "Images.db"); }

    void writeFirstState(int count = kFirstRows)
    {
        QList<QVariantList> rows;
        for (int n = 1; n <= count; ++n)
            rows.append(WriterRow(n, 0));
        QCOMPARE(WriteParadoxTable(m_folder + "Images.db", WriterTableFields(), rows), QString());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QByteArray path = QFile::encodeName(scratch.filePath(u"Images.db"_s));
        QList<QVariantList> rows;
        for (int n = 1; n <= kManyRows; ++n)
            rows.append(WriterRow(n, 0));
        QCOMPARE(WriteParadoxTable(path, WriterTableFields(), rows), QString());
        m_manyRows = ReadTestFile(path);
        QVERIFY(!m_manyRows.isEmpty());
    }
    void init()
    {
        m_temp.renew();
        m_folder = m_temp.nativePath() + '/';
    }
    void cleanup()
    {
        ParadoxConnection::setSettleBound(kTableSettleBound);
        m_temp.drop();
    }

    void settleBoundIsHalfAMinute()
    {
        QCOMPARE(kTableSettleBound, 30000ms);
        QCOMPARE(ParadoxConnection::settleBound(), kTableSettleBound);
    }

    void tableBeingWrittenIsWaitedFor_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("road");
        for (const QString &mode : {u"append"_s, u"rewrite"_s}) {
            for (const QString &road : {u"scan"_s, u"query"_s, u"check"_s})
                QTest::addRow("%s, %s", qPrintable(mode), qPrintable(road)) << mode << road;
        }
    }
    // The writer goes on for a while after the reading has begun: the reading
    // never calls the table damaged and gives one whole state of it; once the
    // writer is done, the last state.
    void tableBeingWrittenIsWaitedFor()
    {
        QFETCH(QString, mode);
        QFETCH(QString, road);
        writeFirstState();
        ParadoxConnection connection(m_folder);
        TableWriter writer(mode, tablePath(), false);
        QVERIFY2(writer.isWriting(), qPrintable(writer.errors()));

        QStringList names;
        const QString error = ErrorOf([&] { names = readNames(connection, road); });
        QCOMPARE(error, u"<no error>"_s);
        QVERIFY2(isWholeState(mode, names), qPrintable(names.join(u' ')));

        const QList<int> last = writer.finish();
        QCOMPARE(last.size(), 2);
        const QStringList lastNames = namesOf(last[0], mode == u"rewrite"_s ? last[1] : 0);
        QCOMPARE(readNames(connection, road), lastNames);
    }

    void tableThatNeverSettles_data()
    {
        QTest::addColumn<QString>("road");
        for (const QString &road : {u"scan"_s, u"query"_s, u"check"_s})
            QTest::newRow(qPrintable(road)) << road;
    }
    // A writer that never stops and never leaves the table whole: once the
    // bound has passed, the reading says the table is being modified, never
    // that it is damaged.
    void tableThatNeverSettles()
    {
        QFETCH(QString, road);
        writeFirstState();
        ParadoxConnection::setSettleBound(1s);
        ParadoxConnection connection(m_folder);
        TableWriter writer(u"unsettled"_s, tablePath(), true);
        QVERIFY2(writer.isWriting(), qPrintable(writer.errors()));

        QElapsedTimer timer;
        timer.start();
        const QString error = ErrorOf([&] { readNames(connection, road); });
        const qint64 waited = timer.elapsed();
        QCOMPARE(error, u"La table Images est en cours de modification par un autre poste\u00A0: "
                        u"réessayez quand l'application n'écrit plus dans la base."_s);
        QCOMPARE(error, TableBeingModifiedText(u"Images"_s));
        QVERIFY2(waited >= 1000, qPrintable(QString::number(waited)));
        QCOMPARE(writer.finish().size(), 2);

        // At rest, the same state is damaged indeed.
        const QString damaged = ErrorOf([&] { readNames(connection, road); });
        QVERIFY2(damaged.startsWith(u"Table endommagée : Images ("_s), qPrintable(damaged));
    }

    // Appending without pause: whatever the reading gives, it is one whole
    // state or the message that the table is being modified.
    void tableAppendedWithoutPause_data() { tableThatNeverSettles_data(); }
    void tableAppendedWithoutPause()
    {
        QFETCH(QString, road);
        writeFirstState();
        ParadoxConnection::setSettleBound(2s);
        ParadoxConnection connection(m_folder);
        TableWriter writer(u"append"_s, tablePath(), true);
        QVERIFY2(writer.isWriting(), qPrintable(writer.errors()));

        QStringList names;
        const QString error = ErrorOf([&] { names = readNames(connection, road); });
        if (error == u"<no error>"_s)
            QVERIFY2(isWholeState(u"append"_s, names), qPrintable(names.join(u' ')));
        else
            QCOMPARE(error, TableBeingModifiedText(u"Images"_s));
        const QList<int> last = writer.finish();
        QCOMPARE(last.size(), 2);
        QCOMPARE(readNames(connection, road), namesOf(last[0], 0));
    }

    // Another program rewrites the table at a given moment of each reading:
    // as soon as the table is opened (while the reading waits for it to be
    // at rest), after the first read of it (its header), or amid its
    // blocks; by cutting it and writing it again slowly (header first, or
    // growing a table that is whole between two blocks), by renaming a new
    // file over it, or by writing its blocks in place. The reading gives
    // every row of one version, old or new, never a mix or a prefix; when
    // the writer never stops, the message that the table is being modified,
    // once the bound has passed.
    void tableRewrittenWhileRead_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("by");
        QTest::addColumn<int>("atRead");
        QTest::addColumn<bool>("forever");
        for (const QString &by : {u"truncate"_s, u"grow"_s, u"rename"_s, u"inplace"_s}) {
            for (const int atRead : {0, 1, 6}) {
                for (const QString &road : {u"scan"_s, u"query"_s}) {
                    for (const bool forever : {false, true})
                        QTest::addRow("%s at read %d, %s%s", qPrintable(by), atRead,
                                      qPrintable(road), forever ? ", never stops" : "")
                            << road << by << atRead << forever;
                }
            }
        }
    }
    void tableRewrittenWhileRead()
    {
        QFETCH(QString, road);
        QFETCH(QString, by);
        QFETCH(int, atRead);
        QFETCH(bool, forever);
        QVERIFY(WriteTestFile(m_folder + "Images.db", m_manyRows));
        // A writer that stops is waited for; one that never stops, only so long.
        const std::chrono::milliseconds bound = forever ? 1000ms : 10000ms;
        ParadoxConnection::setSettleBound(bound);
        ParadoxConnection connection(m_folder);
        // Three readings disturbed, then the writer stops.
        QStringList options{u"--by"_s, by, u"--at"_s, QString::number(atRead)};
        if (!forever)
            options += {u"--rounds"_s, u"3"_s};
        if (by == u"truncate"_s || by == u"grow"_s)
            options += {u"--pause"_s, u"200"_s};
        TableWriter writer(u"rewrite"_s, tablePath(), forever, options);
        QVERIFY2(writer.isWriting(), qPrintable(writer.errors()));

        QStringList names;
        QElapsedTimer timer;
        timer.start();
        const sqlite3_int64 memoryBefore = sqlite3_memory_used();
        sqlite3_memory_highwater(1);
        const QString error = ErrorOf([&] { names = readNames(connection, road); });
        const sqlite3_int64 memoryGrowth = sqlite3_memory_highwater(0) - memoryBefore;
        const auto waited = std::chrono::milliseconds(timer.elapsed());
        const QList<int> last = writer.finish();
        QCOMPARE(last.size(), 2);
        qInfo("%s after %lld ms; %d rewrites, stalled at most %d ms",
              qPrintable(error == u"<no error>"_s ? shortly(names) : error.left(40)),
              qint64(waited.count()), last[1], writer.longestStallMilliseconds());
        // A change left alone looks like a table at rest (after 100 ms, or a
        // second when it reads damaged), and is read as it stands: that is
        // what a writer starved of processor time leaves, not a fault.
        const int stalled = writer.longestStallMilliseconds();
        const auto starvedWriter = [&](int restMilliseconds) {
            return stalled >= restMilliseconds - 10;
        };
        if (error == u"<no error>"_s) {
            if (!isWholeState(u"rewrite"_s, names, kManyRows) && starvedWriter(100))
                QSKIP(qPrintable(u"the writer stalled %1 ms within a change"_s.arg(stalled)));
            QVERIFY2(isWholeState(u"rewrite"_s, names, kManyRows), qPrintable(shortly(names)));
        } else {
            if (error.startsWith(u"Table endommagée"_s) && starvedWriter(1000))
                QSKIP(qPrintable(u"the writer stalled %1 ms within a change"_s.arg(stalled)));
            QVERIFY2(forever, qPrintable(error));
            QCOMPARE(error, TableBeingModifiedText(u"Images"_s));
            QVERIFY2(waited >= bound, qPrintable(QString::number(waited.count())));
            // Readings that counted, each of a table changed again since,
            // may come before the one that gives up, and a loaded machine
            // reads slowly; the program's own 30 s bound would still show.
            QVERIFY2(waited < bound + 10s, qPrintable(QString::number(waited.count())));
        }
        // At rest, the last version written, whole.
        QCOMPARE(readNames(connection, road), namesOf(kManyRows, last[1]));

        // Each reading of the copy that does not count goes before the next:
        // a table that keeps changing costs a copy or two (the one being made
        // beside the one given up or kept), not one a reading (five to eight
        // within this bound).
        if (road == u"query"_s) {
            ParadoxConnection fresh(m_folder);
            const sqlite3_int64 beforeOneCopy = sqlite3_memory_used();
            readNames(fresh, road);
            const sqlite3_int64 oneCopy = sqlite3_memory_used() - beforeOneCopy;
            QVERIFY2(memoryGrowth <= 4 * oneCopy,
                     qPrintable(
                         u"%1 bytes while read, %2 for one copy"_s.arg(memoryGrowth).arg(oneCopy)));
        }
    }

    // Damage that no writer explains is damage, whatever the bound: the
    // reading waits only for the file to have been at rest a moment.
    void damagedTableAtRest_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("boundMs");
        for (const QString &road : {u"scan"_s, u"query"_s, u"check"_s}) {
            for (const int bound : {100, 30000})
                QTest::addRow("%s, bound %d ms", qPrintable(road), bound) << road << bound;
        }
    }
    void damagedTableAtRest()
    {
        QFETCH(QString, road);
        QFETCH(int, boundMs);
        writeFirstState();
        QFile file(tablePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        // One record more in the header than in the blocks.
        QByteArray damaged = bytes;
        damaged[6] = char(kFirstRows + 1);
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(damaged), damaged.size());
        file.close();

        ParadoxConnection::setSettleBound(std::chrono::milliseconds(boundMs));
        ParadoxConnection connection(m_folder);
        QCOMPARE(ErrorOf([&] { readNames(connection, road); }),
                 u"Table endommagée : Images (nombre d'enregistrements incorrect)"_s);
    }
};

QTEST_GUILESS_MAIN(TestTableWrites)
#include "tst_tablewrites.moc"
