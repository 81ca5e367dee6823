#include "db/DatabaseError.h"
#include "db/paradox/ParadoxConnection.h"
#include "db/paradox/TableFileRead.h"
#include "fixtures/ErrorOf.h"
#include "fixtures/ParadoxWriter.h"
#include "fixtures/RunSql.h"
#include "fixtures/SecondProcess.h"
#include "fixtures/TableWriterRows.h"
#include "fixtures/TestFolders.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kFirstRows = 50;

// The rows of the table at one of the states the writer leaves it in, read
// by one of the connection's roads: "scan" (the key-column scan), "query"
// (the copy), "check" (the whole table checked, then queried).
QStringList readNames(ParadoxConnection &connection, const QString &road)
{
    if (road == u"scan"_s) {
        QStringList names;
        connection.scanColumn(u"Images"_s, u"FileName"_s,
                              [&](const QString &value) { names.append(value); });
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

// Whether names are the rows of one whole state the writer of mode wrote.
bool isWholeState(const QString &mode, const QStringList &names)
{
    if (mode == u"append"_s)
        return names.size() >= kFirstRows && names == namesOf(int(names.size()), 0);
    if (names.size() != kFirstRows)
        return false;
    if (names == namesOf(kFirstRows, 0))
        return true;
    const QString first = names.first();
    const int version = first.mid(1, first.indexOf(u'_') - 1).toInt();
    return names == namesOf(kFirstRows, version);
}

} // namespace

// Tables that another workstation writes while they are read, the writer
// being a real second process that writes the table file in place.
class TestTableWrites : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;
    QByteArray m_folder;

    QString tablePath() const { return QFile::decodeName(m_folder + "Images.db"); }

    void writeFirstState()
    {
        QList<QVariantList> rows;
        for (int n = 1; n <= kFirstRows; ++n)
            rows.append(WriterRow(n, 0));
        QCOMPARE(WriteParadoxTable(m_folder + "Images.db", WriterTableFields(), rows), QString());
    }

private Q_SLOTS:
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
