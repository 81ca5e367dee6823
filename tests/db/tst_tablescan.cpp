/*
 * Checks that a connection can read one column of a table in a single pass, and that the stamp of
 * a table tells whether it changed in between. Most tests write a Paradox table into a fresh
 * folder, read it by the scan and again by an SQL query, and expect the same values or the same
 * error. The stamp a scan hands back is then compared with the one asked of the table alone, at
 * rest, after a rewrite, after removal and on a caching share. The remaining tests cover the file
 * system types that count as network ones, the ODBC connection, which gives no stamp, and the
 * agreement of locateKey with locate.
 */
#include "common/CodePageText.h"
#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/odbc/OdbcConnection.h"
#include "db/paradox/LocateFold.h"
#include "db/paradox/NetworkFileSystem.h"
#include "db/paradox/ParadoxConnection.h"
#include "db/paradox/ParadoxLayout.h"
#include "fixtures/ErrorOf.h"
#include "fixtures/OdbcStandIn.h"
#include "fixtures/ParadoxWriter.h"
#include "fixtures/RunSql.h"
#include "fixtures/SecondProcess.h"
#include "fixtures/TableWriterRows.h"
#include "fixtures/TestFolders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QList<ParadoxField> kImageFields{ParadoxField::longInt(u"ImageID"_s),
                                       ParadoxField::longInt(u"PatientID"_s),
                                       ParadoxField::alpha(u"FileName"_s, 255)};

// Numbers the rows from 1 and lets the second column go round three values: ids 1, 2, 3, 4 get
// 101, 102, 100, 101. A null name becomes a null QVariant, so the row is still written but with no
// value in FileName.
QList<QVariantList> imageRows(const QStringList &names)
{
    QList<QVariantList> rows;
    int id = 1;
    for (const QString &name : names) {
        rows.append({id, 100 + id % 3, name.isNull() ? QVariant() : QVariant(name)});
        ++id;
    }
    return rows;
}

// Gives a QByteArray rather than text, so a test can put exact field bytes in a row whose other
// decimals are strings such as "-12.5".
QVariant bcdBytes(const char *hex)
{
    return QVariant(QByteArray::fromHex(hex));
}

// Gathers the scanned values in order. The second callback empties the list, because scanColumn
// calls it to take back values it has already delivered. When the scan throws, the list is lost
// with this call and the caller's stamp keeps its earlier content.
QStringList scanned(Connection &connection, const QString &table, const QString &field,
                    std::optional<QByteArray> *stamp = nullptr)
{
    QStringList values;
    const std::optional<QByteArray> token = connection.scanColumn(
        table, field, [&](const QString &value) { values.append(value); }, [&] { values.clear(); });
    // Assigned even when the token is empty, so a stamp the caller filled beforehand is reset by a
    // scan that has none to give.
    if (stamp)
        *stamp = token;
    return values;
}

} // namespace

// Reading a whole key column in one pass, and telling whether a table changed
// since: the ground the purge's reference sets stand on.
class TestTableScan : public QObject {
    Q_OBJECT

private:
    // Belongs to the test object and not to one test: the drivers are registered in it once,
    // before the first test, and it must outlast the last one.
    QTemporaryDir m_odbcFolder;
    PerTestFolder m_temp;
    // Ends with a slash, so file names are appended to it directly; init sets it again for each
    // test.
    QByteArray m_folder;

private Q_SLOTS:
    void initTestCase() { RegisterStandInDrivers(m_odbcFolder); }

    void init()
    {
        // The folder must be renewed before its path is asked for, since m_folder is taken from
        // the new one.
        m_temp.renew();
        m_folder = m_temp.nativePath() + '/';
    }
    void cleanup() { m_temp.drop(); }

    void paradoxScanReadsWhatTheCopyHolds_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QStringList>("names");
        // Holds a null name, which must still count as a row, and a name of 255 characters, which
        // fills FileName to its declared width. The accented capitals and the é-type letters used
        // here exist in all three code pages below.
        const QStringList accented = {u"Élise.jpg"_s, u"C:\\Base\\Images\\ÇA Ü.JPG"_s, QString(),
                                      u"plain.jpg"_s, QString(255, u'x')};
        for (const int codePage : {437, 850, 1252})
            QTest::addRow("accented, code page %d", codePage) << codePage << accented;
        // From here on each row uses letters of its own code page, so reading them with a wrong
        // page would give other text.
        QTest::newRow("code page 852") << 852 << QStringList{u"Łódź Żółć.jpg"_s, u"ČŘ.JPG"_s};
        QTest::newRow("code page 866") << 866 << QStringList{u"Пациент Иванов.jpg"_s, u"ё.JPG"_s};
        QTest::newRow("code page 1250") << 1250 << QStringList{u"Příliš žluťoučký.jpg"_s};
        QTest::newRow("code page 936") << 936 << QStringList{u"中文.jpg"_s, u"a.jpg"_s};
        QTest::newRow("HP Roman-8") << kRoman8CodePage << QStringList{u"Ça élève.jpg"_s};
        QTest::newRow("no row") << 1252 << QStringList();
        QStringList many;
        // With 4 + 4 + 255 = 263 bytes a record, 3000 records take 789,000 bytes, far more than
        // one block holds.
        for (int i = 0; i < 3000; ++i)
            many.append(u"IMG%1.JPG"_s.arg(i));
        QTest::newRow("many blocks") << 1252 << many;
    }

    void paradoxScanReadsWhatTheCopyHolds()
    {
        QFETCH(int, codePage);
        QFETCH(QStringList, names);
        // The writer returns its error as text, so an empty string means that the table was
        // written.
        QCOMPARE(
            WriteParadoxTable(m_folder + "Images.db", kImageFields, imageRows(names), codePage),
            QString());
        ParadoxConnection connection(m_folder);
        std::optional<QByteArray> stamp;
        // The field was written as FileName and is asked for as filename: the scan must find it
        // whatever the case. The table name gets the same treatment below, with images for
        // Images.db.
        const QStringList values = scanned(connection, u"Images"_s, u"filename"_s, &stamp);
        QCOMPARE(values, RunSql(connection, u"SELECT FileName FROM Images"_s));
        // Comparing the two readings would not notice a blank name that both of them left out; the
        // count does.
        QCOMPARE(values.size(), names.size());
        // Read straight from the file: the stamp vouches for what was read.
        QVERIFY(stamp.has_value());
        QCOMPARE(connection.tableStamp(u"images"_s), stamp);
    }

    // Tables as other programs write them: the scan reads what the copy holds.
    void paradoxScanOfForeignTables_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QByteArray>("driver");
        QTest::addColumn<QStringList>("names");
        QStringList many;
        for (int i = 0; i < 500; ++i)
            many.append(u"Пациент %1.JPG"_s.arg(i));
        QTest::newRow("short last block") << u"short"_s << 866 << QByteArray() << many;
        QTest::newRow("Paradox 3.5, Cyrillic driver")
            << u"version3"_s << 866 << QByteArray("cyrr") << many;
        QTest::newRow("Paradox 3.5, Cyrillic sort order only")
            << u"version3"_s << 866 << QByteArray() << many;
        QTest::newRow("Paradox 4, HP Roman-8 driver")
            << u"driver"_s << kRoman8CodePage << QByteArray("BLROM800")
            << QStringList{u"Ça élève.jpg"_s, u"Ñ.JPG"_s};
        QTest::newRow("unknown driver")
            << u"driver"_s << 437 << QByteArray("XYZZY800") << QStringList{u"a.jpg"_s};
        QTest::newRow("unknown sort order")
            << u"version3"_s << 437 << QByteArray() << QStringList{u"a.jpg"_s};
    }
    void paradoxScanOfForeignTables()
    {
        QFETCH(QString, change);
        QFETCH(int, codePage);
        QFETCH(QByteArray, driver);
        QFETCH(QStringList, names);
        const QString path = QFile::decodeName(m_folder + "Images.db");
        QCOMPARE(
            WriteParadoxTable(m_folder + "Images.db", kImageFields, imageRows(names), codePage),
            QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // Three ways to alter the written file: cut the unused end of the last block, turn the
        // table into a version 3 one, or only change its language driver.
        if (change == u"short"_s) {
            // Cut right after the last record.
            const ParadoxLayout layout = CheckParadoxHeader(bytes, bytes.size());
            // Becomes the offset just past the last record in use. For example, a block whose
            // records start at offset 2054 and which holds 3 records of 263 bytes gives 2054 + 789
            // = 2843. The greatest value is kept, so the order in which blocks are visited does
            // not matter.
            qsizetype end = 0;
            WalkParadoxBlocks(
                layout, bytes.size(),
                [&](qint64 offset, int) { return bytes.constData() + offset; },
                [&](const char *records, int count) {
                    end = std::max(end, records - bytes.constData() +
                                            qsizetype(count) * layout.recordSize);
                });
            // Makes sure there is something to cut: if the last record ended the file, the row
            // would test an ordinary table.
            QVERIFY(end < bytes.size() - 1);
            bytes.truncate(end);
        } else if (change == u"version3"_s) {
            bytes = ParadoxAsVersion3(bytes, driver);
            // Sets the header's sort order byte after the conversion. The code page 866 rows get
            // 0xC0, which must be enough to read them even with no driver name; the 437 row gets
            // 0x77, which must be refused.
            bytes[0x29] = char(codePage == 866 ? 0xC0 : 0x77);
        } else {
            bytes = ParadoxWithLanguageDriver(bytes, driver);
        }
        QVERIFY(!bytes.isEmpty());
        // The old content has to go first, since the shortened table would otherwise keep its
        // former tail.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();

        // Two connections, so that the query cannot answer from anything the scan left in its own.
        ParadoxConnection scanning(m_folder);
        ParadoxConnection querying(m_folder);
        // The rows that must be refused are recognised by their single name, a.jpg. A new row that
        // is meant to be read must therefore use another list of names.
        if (names.size() == 1 && names.first() == u"a.jpg"_s) {
            const QString scanError =
                ErrorOf([&] { scanned(scanning, u"Images"_s, u"FileName"_s); });
            QVERIFY2(scanError.startsWith(u"Pilote de langue"_s), qPrintable(scanError));
            QCOMPARE(scanError,
                     ErrorOf([&] { RunSql(querying, u"SELECT FileName FROM Images"_s); }));
            return;
        }
        std::optional<QByteArray> stamp;
        const QStringList values = scanned(scanning, u"Images"_s, u"FileName"_s, &stamp);
        // Compared with the names written and not only with the query, as both readings could
        // decode the text wrongly in the same way.
        QCOMPARE(values, names);
        QCOMPARE(values, RunSql(querying, u"SELECT FileName FROM Images"_s));
        QVERIFY(stamp.has_value());
        // The last name is sought in lower case, as ñ.jpg for Ñ.JPG, so the search must fold the
        // letters of the decoded text and not just ASCII ones.
        QVERIFY(querying.locate(u"Images"_s, u"FileName"_s, names.last().toLower(), true));
    }

    // A field that is not text is read through the copy, with no stamp.
    void paradoxOtherFieldsThroughTheCopy()
    {
        QCOMPARE(WriteParadoxTable(m_folder + "Images.db", kImageFields,
                                   imageRows({u"a"_s, u"b"_s, u"c"_s})),
                 QString());
        ParadoxConnection connection(m_folder);
        // Filled beforehand, so that the check below proves the scan cleared it and did not merely
        // leave it alone.
        std::optional<QByteArray> stamp = QByteArray("unset");
        // Numbers reach the callback as text, just like names.
        QCOMPARE(scanned(connection, u"Images"_s, u"ImageID"_s, &stamp),
                 (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        QVERIFY(!stamp.has_value());
    }

    void paradoxErrorsAsAQueryRaisesThem_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("damage"); // bytes kept of the written file; -1: whole
        QTest::newRow("missing field") << u"Images"_s << u"Nom"_s << -1;
        QTest::newRow("missing table") << u"Letters"_s << u"FileName"_s << -1;
        // The 200 records of 263 bytes written below make 52,600 bytes of data, so both 3000 and
        // 100 leave a file that lacks most of its records.
        QTest::newRow("truncated file") << u"Images"_s << u"FileName"_s << 3000;
        QTest::newRow("header only") << u"Images"_s << u"FileName"_s << 100;
        QTest::newRow("a path as table") << u"../Images"_s << u"FileName"_s << -1;
    }

    void paradoxErrorsAsAQueryRaisesThem()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(int, damage);
        QStringList names;
        for (int i = 0; i < 200; ++i)
            names.append(u"IMG%1.JPG"_s.arg(i));
        QCOMPARE(WriteParadoxTable(m_folder + "Images.db", kImageFields, imageRows(names)),
                 QString());
        if (damage >= 0)
            QVERIFY(QFile::resize(QFile::decodeName(m_folder + "Images.db"), damage));

        ParadoxConnection scanning(m_folder);
        // ErrorOf gives the text of the error, or "<no error>" when nothing was thrown, which is
        // why that text is excluded below.
        const QString scanError = ErrorOf([&] { scanned(scanning, table, field); });
        ParadoxConnection querying(m_folder);
        const QString queryError =
            ErrorOf([&] { RunSql(querying, u"SELECT %1 FROM %2"_s.arg(field, table)); });
        QVERIFY2(scanError != u"<no error>"_s, qPrintable(scanError));
        // A path is not a plain table name in the SQL text, so the query fails on its syntax with
        // a message of its own. For that row it is enough that the scan refuses it.
        if (table != u"../Images"_s)
            QCOMPARE(scanError, queryError);
    }

    void paradoxStampFollowsTheFile()
    {
        const QByteArray path = m_folder + "Images.db";
        QCOMPARE(WriteParadoxTable(path, kImageFields, imageRows({u"A.JPG"_s})), QString());
        ParadoxConnection connection(m_folder);
        std::optional<QByteArray> stamp;
        scanned(connection, u"Images"_s, u"FileName"_s, &stamp);
        QVERIFY(stamp.has_value());
        QCOMPARE(connection.tableStamp(u"Images"_s), stamp);

        // Rewritten in place to the same size: only the times differ.
        const QByteArray scratch = m_folder + "scratch/";
        QVERIFY(QDir().mkpath(QFile::decodeName(scratch)));
        // One row with a name of the same length and the same fields, so the second file has
        // exactly the size of the first; the size check below confirms it.
        QCOMPARE(WriteParadoxTable(scratch + "Images.db", kImageFields, imageRows({u"B.JPG"_s})),
                 QString());
        QFile source(QFile::decodeName(scratch + "Images.db"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        QFile target(QFile::decodeName(path));
        QCOMPARE(target.size(), bytes.size());
        // ReadWrite opens the file without emptying it, so the same file is overwritten and its
        // size never changes on the way. Renaming the scratch file over it would put a different
        // file there.
        QVERIFY(target.open(QIODevice::ReadWrite));
        QCOMPARE(target.write(bytes), bytes.size());
        // Closing flushes what QFile still buffers; a stamp taken earlier could miss the write.
        target.close();
        const std::optional<QByteArray> rewritten = connection.tableStamp(u"Images"_s);
        QVERIFY(rewritten.has_value());
        QVERIFY(rewritten != stamp);

        std::optional<QByteArray> again;
        QCOMPARE(scanned(connection, u"Images"_s, u"FileName"_s, &again), QStringList{u"B.JPG"_s});
        QCOMPARE(again, rewritten);

        QVERIFY(QFile::remove(QFile::decodeName(path)));
        const std::optional<QByteArray> gone = connection.tableStamp(u"Images"_s);
        // A missing file still has a stamp, different from those of the file while it existed. An
        // empty stamp is kept for readings that cannot have one, so a removal shows up as a
        // change.
        QVERIFY(gone.has_value());
        QVERIFY(gone != rewritten);
    }

    // The scan and the table reader refuse the same tables, whichever field
    // holds the fault, and checkTable reads the whole table.
    void paradoxScanAndReaderRefuseTheSameTables_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("oddRecord"); // 0: none
        QTest::addColumn<int>("oddField");  // 1: Amount, 2 decimals; 2: Ratio, 32 decimals
        QTest::addColumn<QVariant>("oddValue");
        QTest::addColumn<QString>("error"); // empty: the table is read
        const QVariant badDigit = bcdBytes("c2000000000000000000000000000a0123");
        // The record number in the message counts through the whole table, not within a block: the
        // fault in the last of 3000 records is reported as 3000.
        const QString refused = u"Table endommagée : Images (valeur décimale incorrecte dans le "
                                u"champ Amount, enregistrement %1)"_s;
        QTest::newRow("good values") << 3 << 0 << 1 << QVariant() << QString();
        QTest::newRow("noise past a double's precision, read")
            << 3 << 2 << 2 << bcdBytes("e01229999999999999980b00e00000bf4a") << QString();
        QTest::newRow("bad digit, first record") << 3 << 1 << 1 << badDigit << refused.arg(1);
        QTest::newRow("bad digit, last of many blocks")
            << 3000 << 3000 << 1 << badDigit << refused.arg(3000);
    }
    void paradoxScanAndReaderRefuseTheSameTables()
    {
        QFETCH(int, records);
        QFETCH(int, oddRecord);
        QFETCH(int, oddField);
        QFETCH(QVariant, oddValue);
        QFETCH(QString, error);
        const QList<ParadoxField> fields{
            ParadoxField::longInt(u"ImageID"_s), ParadoxField::bcd(u"Amount"_s, 2),
            ParadoxField::bcd(u"Ratio"_s, 32), ParadoxField::alpha(u"FileName"_s, 64)};
        QList<QVariantList> rows;
        QStringList names;
        for (int n = 1; n <= records; ++n) {
            names.append(u"IMG%1.JPG"_s.arg(n));
            QVariantList row{n, u"-12.5"_s, u"0.25"_s, names.last()};
            // Records count from 1, so an oddRecord of 0 matches none and every row stays good.
            // The field number is the index in the row, where 0 is ImageID.
            if (n == oddRecord)
                row[oddField] = oddValue;
            rows.append(row);
        }
        QCOMPARE(WriteParadoxTable(m_folder + "Images.db", fields, rows), QString());

        const QString expected = error.isEmpty() ? u"<no error>"_s : error;
        // Each way of reading gets its own connection, so each has to find the fault by itself.
        ParadoxConnection scanning(m_folder);
        QStringList values;
        QCOMPARE(ErrorOf([&] { values = scanned(scanning, u"Images"_s, u"FileName"_s); }),
                 expected);
        ParadoxConnection querying(m_folder);
        QCOMPARE(ErrorOf([&] { RunSql(querying, u"SELECT FileName FROM Images"_s); }), expected);
        ParadoxConnection checking(m_folder);
        QCOMPARE(ErrorOf([&] { checking.checkTable(u"Images"_s); }), expected);
        if (error.isEmpty())
            QCOMPARE(values, names);

        // Values go on as their blocks are read: those of a reading refused
        // further on are taken back before the error.
        ParadoxConnection streaming(m_folder);
        // Kept outside the call, so it survives the error and shows what the caller is left with.
        // With the fault in record 3000, names from earlier blocks may have been delivered
        // already, and the list must still end up empty.
        QStringList standing;
        (void)ErrorOf([&] {
            streaming.scanColumn(
                u"Images"_s, u"FileName"_s, [&](const QString &value) { standing.append(value); },
                [&] { standing.clear(); });
        });
        QCOMPARE(standing, error.isEmpty() ? names : QStringList());
    }

    void networkFileSystemTypes_data()
    {
        QTest::addColumn<quint64>("type");
        QTest::addColumn<bool>("network");
        QTest::newRow("NFS") << quint64(0x6969) << true;
        QTest::newRow("SMB") << quint64(0x517B) << true;
        QTest::newRow("CIFS") << quint64(0xFF534D42) << true;
        // The CIFS number has its top bit set. Held in a signed 32-bit field and widened to 64
        // bits, 0xFF534D42 becomes 0xFFFFFFFFFF534D42, and both forms must be recognised.
        QTest::newRow("CIFS, sign carried over") << quint64(0xFFFFFFFFFF534D42) << true;
        QTest::newRow("SMB2") << quint64(0xFE534D42) << true;
        QTest::newRow("FUSE") << quint64(0x65735546) << true;
        QTest::newRow("9p") << quint64(0x01021997) << true;
        QTest::newRow("AFS") << quint64(0x5346414F) << true;
        QTest::newRow("kAFS") << quint64(0x6B414653) << true;
        QTest::newRow("Ceph") << quint64(0x00C36400) << true;
        QTest::newRow("Coda") << quint64(0x73757245) << true;
        QTest::newRow("Lustre") << quint64(0x0BD00BD0) << true;
        QTest::newRow("ext4") << quint64(0xEF53) << false;
        // Differs from the 9p number above only in its last digit, 4 against 7, so the whole
        // number has to be compared.
        QTest::newRow("tmpfs") << quint64(0x01021994) << false;
        QTest::newRow("XFS") << quint64(0x58465342) << false;
        // Also has its top bit set, like CIFS and SMB2, yet is local: that bit alone decides
        // nothing.
        QTest::newRow("Btrfs") << quint64(0x9123683E) << false;
        QTest::newRow("overlay") << quint64(0x794C7630) << false;
        QTest::newRow("ntfs3") << quint64(0x7366746E) << false;
        QTest::newRow("FAT") << quint64(0x4D44) << false;
    }
    void networkFileSystemTypes()
    {
        QFETCH(quint64, type);
        QFETCH(bool, network);
        QCOMPARE(IsNetworkFileSystemType(type), network);
    }

    void paradoxTellsWhetherStampsCostARoundTrip()
    {
        // Expects the temporary folder to be on a local file system; with a network one this check
        // fails.
        QCOMPARE(IsOnNetworkFileSystem(m_folder), false);
        QCOMPARE(ParadoxConnection(m_folder).stampsCostRoundTrip(), false);
        // The second argument replaces what would be found out from the folder, which lets the
        // network way be tested on a local disk.
        QCOMPARE(ParadoxConnection(m_folder, {true}).stampsCostRoundTrip(), true);
        QCOMPARE(ParadoxConnection(m_folder, {false}).stampsCostRoundTrip(), false);
        // A folder that does not exist counts as a network one: where the file system cannot be
        // told, stamps are taken the costlier way.
        QCOMPARE(IsOnNetworkFileSystem(m_folder + "missing/"), true);
    }

    // Stamps from a freshly opened descriptor, asked of the file system, as
    // on a network file system: the same tokens as plain ones for a file at
    // rest, and every change that another process makes is seen.
    void paradoxFreshStampsSeeAnotherProcess()
    {
        QList<QVariantList> rows;
        for (int n = 1; n <= 20; ++n)
            rows.append(WriterRow(n, 0));
        const QByteArray path = m_folder + "Images.db";
        QCOMPARE(WriteParadoxTable(path, WriterTableFields(), rows), QString());
        ParadoxConnection fresh(m_folder, {true});
        ParadoxConnection plain(m_folder, {false});
        const std::optional<QByteArray> before = fresh.tableStamp(u"Images"_s);
        QVERIFY(before.has_value());
        // Both ways of taking a stamp must give the same token for an unchanged file, or tokens
        // from two such connections could not be compared.
        QCOMPARE(plain.tableStamp(u"Images"_s), before);

        TableWriter writer(u"rewrite"_s, QFile::decodeName(path), false);
        // The other process must have begun to write before the next stamp is taken, otherwise
        // that stamp could equal the first.
        QVERIFY2(writer.isWriting(), qPrintable(writer.errors()));
        const std::optional<QByteArray> during = fresh.tableStamp(u"Images"_s);
        QVERIFY(during != before);
        // Waits for the writer to end and gives two numbers; the second is the version of the rows
        // it wrote last, from which the expected names are built.
        const QList<int> last = writer.finish();
        QCOMPARE(last.size(), 2);

        const std::optional<QByteArray> after = fresh.tableStamp(u"Images"_s);
        QVERIFY(after != before);
        QVERIFY(after != during);
        QCOMPARE(plain.tableStamp(u"Images"_s), after);
        std::optional<QByteArray> scanStamp;
        QStringList expected;
        for (int n = 1; n <= 20; ++n)
            expected.append(WriterRow(n, last[1]).at(1).toString());
        QCOMPARE(scanned(fresh, u"Images"_s, u"FileName"_s, &scanStamp), expected);
        QCOMPARE(scanStamp, after);
        QVERIFY(QFile::remove(QFile::decodeName(path)));
        // The token of a missing file is a plain dash, a value in its own right and not an empty
        // stamp.
        QCOMPARE(fresh.tableStamp(u"Images"_s), QByteArray("-"));
    }

    // A real FUSE share that lets the kernel keep attributes for an hour, the
    // table changed behind it as on another machine: a plain stat still gives
    // the old size, the stamps and the readings do not.
    void paradoxStampsOnAShareThatCachesAttributes()
    {
#ifndef OSTRIVANEL_CACHING_FS
        QSKIP("ostrivanel-cachingfs was not built (no libfuse3)");
#else
        // Mounting needs the rights of root and the FUSE device, so an ordinary run skips this
        // test instead of failing.
        if (::geteuid() != 0 || !QFile::exists(u"/dev/fuse"_s))
            QSKIP("Needs root and /dev/fuse to mount the share");
        const QByteArray backing = m_folder + "server/";
        const QByteArray mount = m_folder + "share/";
        QVERIFY(QDir().mkpath(QFile::decodeName(backing)));
        QVERIFY(QDir().mkpath(QFile::decodeName(mount)));
        // Writes into the folder behind the share and never through the mount, so the kernel is
        // not told that the attributes it keeps are out of date.
        const auto writeRows = [&](int count) {
            QList<QVariantList> rows;
            for (int n = 1; n <= count; ++n)
                rows.append(WriterRow(n, 0));
            return WriteParadoxTable(backing + "Images.db", WriterTableFields(), rows);
        };
        QCOMPARE(writeRows(20), QString());
        QProcess server;
        server.start(QStringLiteral(OSTRIVANEL_CACHING_FS),
                     {QFile::decodeName(backing), QFile::decodeName(mount)});
        QVERIFY(server.waitForStarted(60000));
        // A failed check returns from the test at once, so the unmounting is left to a guard.
        // Being declared after the server process, it runs before that is destroyed, and it lets
        // the server end by itself. MNT_DETACH takes the share away even if a file on it is still
        // open.
        const auto unmount = qScopeGuard([&] {
            ::umount2(mount.constData(), MNT_DETACH);
            server.waitForFinished(60000);
        });
        // Until the server says so, the share folder is only an empty directory and the table
        // would be missing from it.
        QCOMPARE(NextLine(server), QByteArray("mounted"));

        ParadoxConnection connection(mount);
        QVERIFY(connection.stampsCostRoundTrip());
        std::optional<QByteArray> scanStamp;
        QCOMPARE(scanned(connection, u"Images"_s, u"FileName"_s, &scanStamp).size(), 20);
        const std::optional<QByteArray> before = connection.tableStamp(u"Images"_s);
        QCOMPARE(scanStamp, before);
        struct stat cached {};
        QCOMPARE(::stat((mount + "Images.db").constData(), &cached), 0);

        QCOMPARE(writeRows(3000), QString());
        struct stat plain {};
        QCOMPARE(::stat((mount + "Images.db").constData(), &plain), 0);
        // Proves that the share really gives the old size for a table grown from 20 to 3000 rows.
        // Without this, the checks that follow would pass on a share that caches nothing.
        QCOMPARE(plain.st_size, cached.st_size);
        // So would a stamp taken as on a local file system.
        QCOMPARE(ParadoxConnection(mount, {false}).tableStamp(u"Images"_s), before);

        const std::optional<QByteArray> after = connection.tableStamp(u"Images"_s);
        QVERIFY(after != before);
        // The scan must fetch the size afresh as well: bounded by the cached one, it would end
        // long before record 3000.
        const QStringList names = scanned(connection, u"Images"_s, u"FileName"_s, &scanStamp);
        QCOMPARE(names.size(), 3000);
        QCOMPARE(names.last(), u"IMG3000.JPG"_s);
        QCOMPARE(scanStamp, after);
        QCOMPARE(RunSql(connection, u"SELECT count(*) FROM Images"_s), QStringList{u"3000"_s});
#endif
    }

    void odbcScanHasNoStamp()
    {
        const QString file = m_temp.path() + u"/stand-in.sqlite"_s;
        // The third argument fills Letters and the fourth fills Images, the only table this test
        // reads.
        QCOMPARE(OdbcStandIn::writeBase(file, 450, {}, {u"A.JPG"_s, u"b\\é.jpg"_s}), QString());
        const std::unique_ptr<Connection> connection =
            OpenOdbcConnection(OdbcStandIn::sqliteDriver(), OdbcStandIn::sqliteParams(file));
        std::optional<QByteArray> stamp = QByteArray("unset");
        QCOMPARE(scanned(*connection, u"Images"_s, u"FileName"_s, &stamp),
                 (QStringList{u"A.JPG"_s, u"b\\é.jpg"_s}));
        QVERIFY(!stamp.has_value());
        QVERIFY(!connection->tableStamp(u"Images"_s).has_value());
        QVERIFY(ErrorOf([&] { scanned(*connection, u"Images"_s, u"Nom"_s); }) != u"<no error>"_s);
        // Names go into the SQL text: anything but a plain name is refused.
        QCOMPARE(
            ErrorOf([&] { scanned(*connection, u"Images; DROP TABLE Images"_s, u"FileName"_s); }),
            u"Nom de table incorrect : Images; DROP TABLE Images"_s);
        // Field names are held to the same rule as table names; in SQL, two dashes would turn the
        // rest of the statement into a comment.
        QCOMPARE(ErrorOf([&] { scanned(*connection, u"Images"_s, u"FileName--"_s); }),
                 u"Nom de champ incorrect : FileName--"_s);
    }

    void locateKeyAgreesWithLocate_data()
    {
        QTest::addColumn<bool>("paradox");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("value");
        // Pairs on which two ways of comparing can easily disagree: plain and accented case, é as
        // one character or as e with a combining accent, ß against SS, a trailing space, the
        // underscore that LIKE takes as a wildcard, and letters whose other case lies outside
        // Latin-1. Whether a pair matches is not stated, as the two databases may differ on it.
        const QList<std::pair<QString, QString>> pairs = {
            {u"L100.doc"_s, u"l100.DOC"_s},       {u"lélise.doc"_s, u"LÉLISE.DOC"_s},
            {u"Léte.doc"_s, u"Le\u0301te.doc"_s}, {u"straße.doc"_s, u"STRASSE.DOC"_s},
            {u"L1.doc"_s, u"L1.doc "_s},          {u"L_1.doc"_s, u"LX1.doc"_s},
            {u"Ÿvonne.doc"_s, u"ÿVONNE.doc"_s},   {u"œuvre.doc"_s, u"ŒUVRE.doc"_s},
        };
        // Runs the 8 pairs against both kinds of connection, which makes 16 rows.
        for (const bool paradox : {true, false}) {
            for (const auto &[row, value] : pairs)
                QTest::addRow("%s: %s / %s", paradox ? "Paradox" : "ODBC", qPrintable(row),
                              qPrintable(value))
                    << paradox << row << value;
        }
    }

    // Equal keys exactly when Locate, ignoring case, finds the row.
    void locateKeyAgreesWithLocate()
    {
        QFETCH(bool, paradox);
        QFETCH(QString, row);
        QFETCH(QString, value);
        std::unique_ptr<Connection> connection;
        if (paradox) {
            // The table holds this one row, so finding anything means finding it.
            QCOMPARE(WriteParadoxTable(m_folder + "Letters.db",
                                       {ParadoxField::alpha(u"FileName"_s, 128)}, {{row}}),
                     QString());
            connection = std::make_unique<ParadoxConnection>(m_folder);
        } else {
            const QString file = m_temp.path() + u"/stand-in.sqlite"_s;
            QCOMPARE(OdbcStandIn::writeBase(file, 450, {row}, {}), QString());
            connection =
                OpenOdbcConnection(OdbcStandIn::sqliteDriver(), OdbcStandIn::sqliteParams(file));
        }
        const bool found = connection->locate(u"Letters"_s, u"FileName"_s, value, true);
        // Holds in both directions: a found row needs equal keys, and a row that is not found
        // needs different ones. Keys that were merely too broad or too narrow would fail on one of
        // the pairs.
        QCOMPARE(connection->locateKey(row) == connection->locateKey(value), found);
        // For Paradox the key must also be exactly what FoldForLocate gives, so keys made by
        // either can be compared with each other.
        if (paradox)
            QCOMPARE(connection->locateKey(value), FoldForLocate(value));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTableScan)
#include "tst_tablescan.moc"
