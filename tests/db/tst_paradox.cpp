/*
 * Checks, with Qt Test, that Paradox table files are read correctly through SQL queries and table
 * objects, and that damaged, unsupported or changing files give an error or a fresh reading. A
 * typical test writes table files with the fixture writers into a new temporary folder, often cuts
 * or patches their bytes, then connects to the folder and reads back through Query, Table or
 * ReadParadoxTable. The tests share the temporary folder and its path, which init sets up and
 * cleanup drops. Errors arrive as exceptions, and ErrorOf hands back their text so that the French
 * wording itself can be compared.
 */
#include "common/CodePageText.h"
#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/paradox/ParadoxFieldScan.h"
#include "db/paradox/ParadoxLayout.h"
#include "db/paradox/ParadoxReader.h"
#include "fixtures/DemoBase.h"
#include "fixtures/ErrorOf.h"
#include "fixtures/ParadoxWriter.h"
#include "fixtures/TestBase.h"
#include "fixtures/TestFolders.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Builds expected strings from UTF-8 literals. Accented and non-Latin test data goes through here,
// so this source file has to stay saved as UTF-8.
QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// An unreadable file gives an empty array, the same result as an empty file; callers that need the
// difference have to check the size. The path is in the native 8-bit encoding, hence decodeName.
QByteArray readAll(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole file. A failed open or a short write gives false, so callers wrap the call in
// QVERIFY rather than go on with a half-written table.
bool writeAll(const QByteArray &path, const QByteArray &bytes)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Runs the query afresh and closes it at the end, so a second call on the same query shows what
// the table file holds by then. An error in Open passes through to the caller, which leaves Close
// unreached.
QStringList column(Query &query, const QString &field)
{
    QStringList values;
    for (query.Open(); !query.Eof(); query.Next())
        values.append(query.FieldByName(field).AsString());
    query.Close();
    return values;
}

// Where the last record of a table file ends; what follows is padding.
qsizetype endOfRecords(const QByteArray &file)
{
    const ParadoxLayout layout = CheckParadoxHeader(file, file.size());
    // Stays 0 when the walk reports no records.
    qsizetype end = 0;
    // The first callback turns a file offset into a pointer inside the array, so the record
    // pointers given to the second callback can be turned back into offsets by subtracting
    // constData().
    WalkParadoxBlocks(
        layout, file.size(), [&](qint64 offset, int) { return file.constData() + offset; },
        [&](const char *records, int count) {
            // Taking the maximum makes the result independent of the order in which the blocks are
            // chained. With records starting at byte 2054, three records of 72 bytes end at 2054 +
            // 3 * 72 = 2270.
            end = std::max(end, records - file.constData() + qsizetype(count) * layout.recordSize);
        });
    return end;
}

// Spells out raw field bytes, two digits to a byte, for values that the tests store without going
// through the writer's own number conversion.
QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits);
}

// The smallest letters table the tests need, for those that write a single file directly instead
// of a whole base.
const QList<ParadoxField> kLetterFields{ParadoxField::longInt(QStringLiteral("LetterID")),
                                        ParadoxField::alpha(QStringLiteral("FileName"), 64)};

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table of rows
// for the slot of the same name without the suffix, which then runs once per row and fetches its
// values with QFETCH. The helpers at the end are not slots, so that they are not taken for tests.
class TestParadox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row as well as before each plain test, so no row sees files left by
    // another.
    void init()
    {
        m_temp.renew();
        // The path ends in a slash so that file names can be appended directly. The tests that
        // write a table without first writing a base create this folder with mkpath.
        m_folder = m_temp.nativePath() + "/base/";
    }
    void cleanup() { m_temp.drop(); }

    // Table and field names are written here in another case than the one expected back: PATIENTS,
    // Nom and PRENOM have to match whatever their case, while the values keep their accents.
    void readsTheDemoBase()
    {
        QCOMPARE(WriteDemoBase(m_folder), QString());
        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(QStringLiteral("SELECT FileName FROM Letters"));
        const QStringList letters = column(query, QStringLiteral("FileName"));
        QCOMPARE(letters, DemoBaseSpec().letters);
        // Assigning the list replaces the earlier statement; append would have added a second line
        // to it. The query was closed by column, so it can be opened again.
        query.SQL() = {QStringLiteral("select nom, prenom from PATIENTS where PatientID = 100")};
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("Nom")).AsString(), text("Dupré"));
        QCOMPARE(query.FieldByName(QStringLiteral("PRENOM")).AsString(), text("Élise"));
    }

    void decodesEachCodePage_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::newRow("437") << 437;
        QTest::newRow("850") << 850;
        QTest::newRow("1252") << 1252;
    }
    void decodesEachCodePage()
    {
        QFETCH(int, codePage);
        // Holds only characters found in all three code pages, so that one name can serve for
        // every row.
        const QString name = text("Élise Noël, François & Chloë ü ç.doc");
        BaseSpec spec;
        spec.codePage = codePage;
        spec.letters = {name};
        QCOMPARE(WriteBase(m_folder, spec), QString());
        // The bytes on disk are those of the code page, not UTF-8.
        QVERIFY(!readAll(m_folder + "Letters.db").contains(name.toUtf8()));
        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(QStringLiteral("SELECT FileName FROM Letters"));
        QCOMPARE(column(query, QStringLiteral("FileName")), QStringList{name});
    }

    // Pairs raw bytes with the text they stand for. The rows for 437 and 850 share the same bytes
    // and differ in the last character alone: 0xB5 is ╡ in the first and Á in the second, which
    // shows up a mix-up of the two.
    void codePageBytes_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("437") << 437 << QByteArray("\x90lise \x82\x87\xb5") << text("Élise éç╡");
        QTest::newRow("850") << 850 << QByteArray("\x90lise \x82\x87\xb5") << text("Élise éçÁ");
        QTest::newRow("1252") << 1252 << QByteArray("\xc9lise \xe9\xe7\x80") << text("Élise éç€");
        // A byte that 1252 leaves undefined becomes the control character of the same value, so
        // that it can be encoded back without loss.
        QTest::newRow("1252 undefined byte") << 1252 << QByteArray("\x81") << QString(QChar(0x81));
        // The literal is split after \xa2 because a hexadecimal escape in C++ takes in every hex
        // digit that follows: without the split, the letter d would become part of the escape.
        QTest::newRow("852") << 852
                             << QByteArray("\x9d\xa2"
                                           "d\xab \xbd\xa2\x88\x86")
                             << text("Łódź Żółć");
        QTest::newRow("866") << 866 << QByteArray("\x88\xa2\xa0\xad\xae\xa2 \xf1")
                             << text("Иванов ё");
        QTest::newRow("1250") << 1250 << QByteArray("P\xf8\xedli\x9a \x9elu\x9dou\xe8k\xfd")
                              << text("Příliš žluťoučký");
        QTest::newRow("1251") << 1251 << QByteArray("\xcf\xe5\xf2\xf0") << text("Петр");
        QTest::newRow("Roman-8") << kRoman8CodePage << QByteArray("\xb4\xc5\xb7") << text("Çéñ");
        QTest::newRow("936") << 936 << QByteArray("\xd6\xd0\xce\xc4.doc") << text("中文.doc");
        QTest::newRow("932") << 932 << QByteArray("\x93\xfa\x96\x7b") << text("日本");
        // The byte 0xD6 announces a second byte that never comes. It decodes to the private-use
        // character 0xF700 + 0xD6 = U+F7D6 instead of being dropped.
        QTest::newRow("936 lone lead byte")
            << 936 << QByteArray("a\xd6") << QStringLiteral(u"a\uf7d6");
        // Two undefined bytes with two outcomes: 0xDB goes to the private-use character U+F7DB,
        // while 0x81 keeps its own value. Both have to encode back to the same bytes.
        QTest::newRow("874 undefined byte")
            << 874 << QByteArray("\xdb\x81") << QString(QChar(0xF7DB)) + QChar(0x81);
    }
    // Runs the conversion both ways for each row. The checks on 850, 1 and 1047 do not depend on
    // the row's code page and are simply repeated.
    void codePageBytes()
    {
        QFETCH(int, codePage);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, decoded);
        QCOMPARE(DecodeCodePage(bytes, codePage), decoded);
        // A lone lead byte cannot be written back; every other text can.
        if (!QByteArray(QTest::currentDataTag()).contains("lone"))
            QCOMPARE(EncodeCodePage(decoded, codePage), std::optional<QByteArray>(bytes));
        // The euro sign has no place in 850. Encoding has to report this with an empty optional
        // rather than put a substitute such as a question mark.
        QCOMPARE(EncodeCodePage(text("€"), 850), std::nullopt);
        // A code page that is neither DOS nor Windows is not guessed at.
        QVERIFY(DecodeCodePage(bytes, 1).isNull());
        // A null string, as opposed to an empty one, is how decoding says that it does not handle
        // the code page; encoding says the same with nullopt.
        QVERIFY(DecodeCodePage(bytes, 1047).isNull());
        QCOMPARE(EncodeCodePage(decoded, 1047), std::nullopt);
    }

    // File names differ in case from the table names asked for, which matters on file systems that
    // tell cases apart. The last row also gives the extension in the SQL name.
    void findsTableFilesWhateverTheirCase_data()
    {
        QTest::addColumn<QByteArray>("fileName");
        QTest::addColumn<QString>("tableName");
        QTest::newRow("upper file") << QByteArray("LETTERS.DB") << QStringLiteral("Letters");
        QTest::newRow("lower file") << QByteArray("letters.db") << QStringLiteral("Letters");
        QTest::newRow("mixed name") << QByteArray("Letters.Db") << QStringLiteral("lEtTeRs");
        QTest::newRow("with extension") << QByteArray("letters.db") << QStringLiteral("LETTERS.DB");
    }
    void findsTableFilesWhateverTheirCase()
    {
        QFETCH(QByteArray, fileName);
        QFETCH(QString, tableName);
        QVERIFY(QDir().mkpath(QFile::decodeName(m_folder)));
        QCOMPARE(WriteParadoxTable(m_folder + fileName, kLetterFields, {{1, text("A.doc")}}),
                 QString());
        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        // The quotes around the name let the last row's LETTERS.DB through as one table name;
        // unquoted, the dot would split it into two identifiers.
        query.SQL().append(QStringLiteral("SELECT * FROM \"%1\"").arg(tableName));
        QCOMPARE(column(query, QStringLiteral("FileName")), QStringList{QStringLiteral("A.doc")});
    }

    // Each row pairs a statement with the complete message expected, including the name at fault
    // spelled as in the statement.
    void missingTableAndFieldAreNamed_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        QTest::newRow("table") << QStringLiteral("SELECT * FROM Absente")
                               << QStringLiteral("Table introuvable : Absente");
        QTest::newRow("field") << QStringLiteral("SELECT Absent FROM Letters")
                               << QStringLiteral("Champ introuvable : Absent");
        QTest::newRow("field in where")
            << QStringLiteral("SELECT * FROM Images WHERE Chemin like :filename")
            << QStringLiteral("Champ introuvable : Chemin");
        // Letters.db does exist at that relative path, so the error shows that a table name is
        // looked up as a name in the base and not followed as a path.
        QTest::newRow("path as table") << QStringLiteral("SELECT * FROM \"../base/Letters\"")
                                       << QStringLiteral("Table introuvable : ../base/Letters");
        QTest::newRow("writing") << QStringLiteral("DELETE FROM Letters")
                                 << QStringLiteral("Seules les requêtes de lecture sont permises");
        QTest::newRow("creating") << QStringLiteral("CREATE TABLE Notes (Texte TEXT)")
                                  << QStringLiteral("Seules les requêtes de lecture sont permises");
        QTest::newRow("attaching")
            << QStringLiteral("ATTACH DATABASE '/tmp/x.sqlite' AS x")
            << QStringLiteral("Seules les requêtes de lecture sont permises");
        QTest::newRow("two statements") << QStringLiteral("SELECT 1; SELECT 2")
                                        << QStringLiteral("Une seule instruction SQL par requête");
    }
    void missingTableAndFieldAreNamed()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        QCOMPARE(WriteDemoBase(m_folder), QString());
        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(sql);
        // Set for every row, although only the statement with :filename uses it. Giving a value to
        // a parameter that the statement does not have must therefore raise nothing, or the wrong
        // error would fail the row.
        query.ParamByName(QStringLiteral("filename")).setAsString(QStringLiteral("%A"));
        QCOMPARE(ErrorOf([&] { query.Open(); }), message);
        // A failed Open has to leave the query closed, not half open.
        QVERIFY(!query.Active());
    }

    // The folder is checked when the connection is made, before any table is asked for. Only the
    // start of the message is compared because the rest holds the temporary path.
    void missingFolderRefusesTheConnection()
    {
        const QString message = ErrorOf([&] { ConnectedBase base(m_folder + "absent/"); });
        QVERIFY2(message.startsWith(QStringLiteral("Répertoire de la base introuvable : ")),
                 qPrintable(message));
    }

    void damagedTableFilesGiveAClearError_data()
    {
        // A value of 0 or more counts bytes from the start of the file. A negative one counts back
        // from the end of the last record, shifted by one: -2 keeps end - 2 + 1 = end - 1 bytes,
        // one short of whole.
        QTest::addColumn<int>("keep");    // bytes kept from the start; -1 for garbage
        QTest::addColumn<int>("garbage"); // bytes of garbage appended
        QTest::newRow("empty file") << 0 << 0;
        QTest::newRow("garbage") << 0 << 5000;
        QTest::newRow("16 bytes") << 16 << 0;
        QTest::newRow("common header only") << 0x58 << 0;
        QTest::newRow("data header only") << 0x78 << 0;
        QTest::newRow("inside the field names") << 0x200 << 0;
        QTest::newRow("header without blocks") << 2048 << 0;
        // From here on, counted from the end of the last record.
        QTest::newRow("last byte missing") << -2 << 0;
        QTest::newRow("half a block") << -1024 << 0;
        QTest::newRow("one record missing") << -65 << 0;
        QTest::newRow("header then garbage") << 0x78 << 4000;
    }
    // Cuts the letters file, adds noise if the row asks for it, and expects both Query and Table
    // to refuse it with the same message.
    void damagedTableFilesGiveAClearError()
    {
        QFETCH(int, keep);
        QFETCH(int, garbage);
        QCOMPARE(WriteDemoBase(m_folder), QString());
        const QByteArray path = m_folder + "Letters.db";
        const QByteArray whole = readAll(path);
        // Counting from the end of the records and not of the file matters: a cut that removed
        // nothing but the padding of the last block would leave a readable table, and no error
        // would come.
        QByteArray damaged =
            keep < 0 ? whole.left(endOfRecords(whole) + keep + 1) : whole.left(keep);
        // The fixed seed makes the garbage the same in every run, so a failure can be reproduced.
        QRandomGenerator random(42);
        for (int i = 0; i < garbage; ++i)
            damaged.append(char(random.bounded(256)));
        QVERIFY(writeAll(path, damaged));

        // Connecting succeeds although one table is damaged; the damage comes out when that table
        // is opened.
        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(QStringLiteral("SELECT * FROM Letters"));
        const QString message = ErrorOf([&] { query.Open(); });
        QVERIFY2(message.startsWith(QStringLiteral("Table endommagée : Letters (")),
                 qPrintable(message));
        Table table(base.session);
        table.setDatabaseName(QStringLiteral("BASE"));
        table.setTableName(QStringLiteral("Letters"));
        // Comparing with the message from the query ties the two ways of reading together: they
        // have to give the same reason for the same file.
        QCOMPARE(ErrorOf([&] { table.Open(); }), message);
        // The other tables of the base still answer.
        query.SQL() = {QStringLiteral("SELECT VERSION FROM VERSION WHERE MODULE = \"DATABASE\"")};
        // Uses the same connection and query object as the failure above, so the error must not
        // leave either unusable. The double-quoted DATABASE in the statement has to be taken as
        // text, not as a column name.
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("VERSION")).AsInteger(), 450);
    }

    // Random damage anywhere in a table file is either read or refused with
    // an error; it never crashes (also run under the sanitizers).
    void randomDamageNeverCrashes()
    {
        QStringList names;
        // Enough rows to fill several blocks, so that damage can reach the links between blocks as
        // well as the header and the records.
        for (int i = 0; i < 300; ++i)
            names.append(QStringLiteral("L%1.doc").arg(i));
        BaseSpec spec;
        spec.letters = names;
        QCOMPARE(WriteBase(m_folder, spec), QString());
        const QByteArray whole = readAll(m_folder + "Letters.db");
        // Guarantees that the offsets below 0x800 drawn for the header lie inside the file.
        QVERIFY(whole.size() > 4096);
        // Shows that the undamaged file reads completely; otherwise the refusals counted below
        // could come from a bad starting point.
        QCOMPARE(ReadParadoxTable(whole, QStringLiteral("Letters")).rows.size(), 300);

        // Seeded with a constant, so a round that fails will fail again in the next run.
        QRandomGenerator random(2024);
        int refused = 0;
        for (int round = 0; round < 3000; ++round) {
            QByteArray damaged = whole;
            // One to four bytes change in a round. Three draws out of four land in the first 0x800
            // bytes, the fourth anywhere in the file, and a new value may happen to equal the old
            // one.
            const int changes = 1 + int(random.bounded(4));
            for (int i = 0; i < changes; ++i) {
                // Mostly the header, where the structure lives.
                const qsizetype at =
                    random.bounded(4) == 0 ? random.bounded(damaged.size()) : random.bounded(0x800);
                damaged[at] = char(random.bounded(256));
            }
            // Done after the byte changes, whose offsets were drawn for the full size. About one
            // round in five is also cut, possibly down to nothing.
            if (random.bounded(5) == 0)
                damaged.truncate(random.bounded(damaged.size()));
            try {
                const ParadoxTableData data = ReadParadoxTable(damaged, QStringLiteral("Letters"));
                // Bounds what a corrupt record count can produce: 300 rows were written, and a
                // damaged header must not lead to an endless or enormous reading.
                QVERIFY(data.rows.size() <= 100000);
            } catch (const EDatabaseError &error) {
                // Two kinds of refusal are accepted, since a changed byte can also turn the code
                // page number into one that is not supported. An exception of another type is not
                // caught here and fails the test.
                QVERIFY(error.message().startsWith(QStringLiteral("Table endommagée : Letters")) ||
                        error.message().startsWith(QStringLiteral("Page de code")));
                ++refused;
            }
        }
        // Without this, a reader that accepted any damage would pass the loop.
        QVERIFY(refused > 0);
    }

    // Keeps one connection, one open table and one count query alive while the file beneath them
    // is rewritten, damaged and removed, and checks after each step that the answers follow the
    // file.
    void rewrittenTableIsReadAgain()
    {
        BaseSpec spec;
        spec.letters = {QStringLiteral("A.doc")};
        QCOMPARE(WriteBase(m_folder, spec), QString());
        ConnectedBase base(m_folder);
        Table table(base.session);
        table.setDatabaseName(QStringLiteral("BASE"));
        table.setTableName(QStringLiteral("Letters"));
        table.Open();
        const QString field = QStringLiteral("FileName");
        // The last argument asks for a match regardless of case: a.DOC finds A.doc.
        QVERIFY(table.Locate(field, QStringLiteral("a.DOC"), true));
        QVERIFY(!table.Locate(field, QStringLiteral("B.doc"), true));
        Query count(base.session);
        count.setDatabaseName(QStringLiteral("BASE"));
        count.SQL().append(QStringLiteral("SELECT count(*) AS N FROM Letters"));
        QCOMPARE(column(count, QStringLiteral("N")), QStringList{QStringLiteral("1")});

        // Same second: the content and the exact time differ.
        const QByteArray path = m_folder + "Letters.db";
        // Taken before the rewriting, so that the new file can be given almost the same time.
        const QDateTime time = QFileInfo(QFile::decodeName(path)).lastModified();
        QCOMPARE(WriteParadoxTable(
                     path,
                     {ParadoxField::longInt(QStringLiteral("LetterID")),
                      ParadoxField::longInt(QStringLiteral("PatientID")),
                      ParadoxField::alpha(QStringLiteral("FileName"), 128)},
                     {{1, 101, QStringLiteral("B.doc")}, {2, 102, QStringLiteral("C.doc")}}),
                 QString());
        // The file is opened again because setFileTime works on an open file; the writer has
        // already finished with it.
        QFile file(QFile::decodeName(path));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // One millisecond after the former time. A check that compared times by the whole second
        // would, as a rule, miss the change and go on answering from the old rows.
        QVERIFY(file.setFileTime(time.addMSecs(1), QFileDevice::FileModificationTime));
        file.close();

        // A count names no column: the table is still seen as read.
        QCOMPARE(column(count, QStringLiteral("N")), QStringList{QStringLiteral("2")});
        // The table is not reopened: Locate itself has to notice the new file, losing A.doc and
        // finding B.doc.
        QVERIFY(!table.Locate(field, QStringLiteral("A.doc"), true));
        QVERIFY(table.Locate(field, QStringLiteral("b.doc"), true));
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(QStringLiteral("SELECT FileName FROM Letters"));
        QCOMPARE(column(query, field),
                 (QStringList{QStringLiteral("B.doc"), QStringLiteral("C.doc")}));

        // Replaced by a damaged file: an error, never the old copy.
        QVERIFY(writeAll(path, QByteArray(3000, 'x')));
        // The table opened at the start is still in use here, so a reading that fails must also
        // stop it from answering with the rows it had before.
        QVERIFY(ErrorOf([&] {
                    table.Locate(field, QStringLiteral("B.doc"), true);
                }).startsWith(QStringLiteral("Table endommagée : Letters")));
        QVERIFY(ErrorOf([&] {
                    query.Open();
                }).startsWith(QStringLiteral("Table endommagée : Letters")));
        // Removed: the table is gone.
        QVERIFY(QFile::remove(QFile::decodeName(path)));
        QCOMPARE(ErrorOf([&] { query.Open(); }), QStringLiteral("Table introuvable : Letters"));
    }

    // A query still reading the former copy neither blocks the new one nor breaks.
    void tableRewrittenWhileAQueryReadsIt()
    {
        // Three rows, so that the query still has rows to fetch after the file changes.
        QCOMPARE(writeThreeLetters(), QString());
        ConnectedBase base(m_folder);
        Query query(base.session);
        openOnLetters(query);
        QCOMPARE(query.FieldByName(QStringLiteral("FileName")).AsString(), QStringLiteral("A.doc"));

        BaseSpec spec;
        spec.letters = {QStringLiteral("D.doc")};
        QCOMPARE(WriteBase(m_folder, spec), QString());
        QFile file(QFile::decodeName(m_folder + "Letters.db"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Five seconds ahead puts the new time clearly apart from the first, however quickly the
        // two writings followed each other.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                 QFileDevice::FileModificationTime));
        file.close();

        Table table(base.session);
        table.setDatabaseName(QStringLiteral("BASE"));
        table.setTableName(QStringLiteral("Letters"));
        // Reads the new file on the same session while the query above is still open on the former
        // rows.
        table.Open();
        QVERIFY(table.Locate(QStringLiteral("FileName"), QStringLiteral("D.doc"), true));
        QVERIFY(!table.Locate(QStringLiteral("FileName"), QStringLiteral("A.doc"), true));
        // The rest of the former rows must still be there: B.doc follows A.doc even though the
        // file now holds D.doc alone.
        query.Next();
        QCOMPARE(query.FieldByName(QStringLiteral("FileName")).AsString(), QStringLiteral("B.doc"));
        query.Close();
        // Opening the query again is what moves it to the new contents.
        QCOMPARE(column(query, QStringLiteral("FileName")), QStringList{QStringLiteral("D.doc")});
    }

    // A reading given up part way (a record found damaged after the first
    // rows were copied) takes nothing from a query still reading the former copy.
    void damagedReadingLeavesOpenQueriesReading()
    {
        QCOMPARE(writeThreeLetters(), QString());
        ConnectedBase base(m_folder);
        Query query(base.session);
        openOnLetters(query);
        QCOMPARE(query.FieldByName(QStringLiteral("FileName")).AsString(), QStringLiteral("A.doc"));

        // The new file has a sound first row and a damaged second one: the nibble a in its amount
        // is not a decimal digit. The reader therefore accepts X.doc before it meets the error.
        QCOMPARE(WriteParadoxTable(m_folder + "Letters.db",
                                   {ParadoxField::alpha(QStringLiteral("FileName"), 128),
                                    ParadoxField::bcd(QStringLiteral("Amount"), 2)},
                                   {{QStringLiteral("X.doc"), QStringLiteral("1")},
                                    {QStringLiteral("Y.doc"),
                                     QVariant(hex("c2000000000000000000000000000a0123"))}}),
                 QString());
        Table table(base.session);
        table.setDatabaseName(QStringLiteral("BASE"));
        table.setTableName(QStringLiteral("Letters"));
        // Open and Locate share one lambda, so the test holds whichever of the two reports the
        // damage.
        QVERIFY(ErrorOf([&] {
                    table.Open();
                    table.Locate(QStringLiteral("FileName"), QStringLiteral("X.doc"), true);
                }).startsWith(QStringLiteral("Table endommagée : Letters")));

        query.Next();
        QCOMPARE(query.FieldByName(QStringLiteral("FileName")).AsString(), QStringLiteral("B.doc"));
        query.Next();
        QCOMPARE(query.FieldByName(QStringLiteral("FileName")).AsString(), QStringLiteral("C.doc"));
        // The former copy ends after its third row, without a row from the abandoned reading added
        // to it.
        query.Next();
        QVERIFY(query.Eof());
    }

    // Compares the folder before and after a session of reading. Names, times and content hashes
    // are all recorded, so a new or missing file counts, as does a file rewritten with the very
    // same bytes.
    void tableFilesAreNeverWritten()
    {
        QCOMPARE(WriteDemoBase(m_folder), QString());
        QStringList before;
        const QDir dir(QFile::decodeName(m_folder));
        // Sorting by name gives both listings the same order, which the comparison of the two
        // lists relies on.
        const QStringList entries = dir.entryList(QDir::Files, QDir::Name);
        for (const QString &entry : entries) {
            const QFileInfo info(dir.filePath(entry));
            before.append(entry + info.lastModified().toString(Qt::ISODateWithMs) +
                          QString::fromLatin1(
                              QCryptographicHash::hash(readAll(QFile::encodeName(info.filePath())),
                                                       QCryptographicHash::Sha1)
                                  .toHex()));
        }
        {
            // The inner scope destroys the query, the table and then the connection before the
            // second listing, so that anything written on closing would show too.
            ConnectedBase base(m_folder);
            Table table(base.session);
            table.setDatabaseName(QStringLiteral("BASE"));
            table.setTableName(QStringLiteral("Letters"));
            table.Open();
            QVERIFY(table.Locate(QStringLiteral("FileName"), QStringLiteral("L5.DOC"), true));
            Query query(base.session);
            query.setDatabaseName(QStringLiteral("BASE"));
            query.SQL().append(QStringLiteral("SELECT * FROM Images WHERE FileName like :f"));
            query.ParamByName(QStringLiteral("f")).setAsString(QStringLiteral("%IMG1.JPG"));
            query.Open();
            QVERIFY(!query.Eof());
        }
        QStringList after;
        for (const QString &entry : dir.entryList(QDir::Files, QDir::Name)) {
            const QFileInfo info(dir.filePath(entry));
            after.append(entry + info.lastModified().toString(Qt::ISODateWithMs) +
                         QString::fromLatin1(
                             QCryptographicHash::hash(readAll(QFile::encodeName(info.filePath())),
                                                      QCryptographicHash::Sha1)
                                 .toHex()));
        }
        // A file left behind by the reader, such as a lock or an index, would lengthen the second
        // list and fail here.
        QCOMPARE(after, before);
    }

    // Some writers do not pad the last block: every record inside the file is read.
    // A file that holds more blocks than its header counts is a table still
    // being written, even when the blocks the header counts make a smaller
    // table whole (a writer that adds a block before it counts it): both
    // readers refuse it, never reading the smaller table.
    void blocksBeyondTheHeaderAreRefused_data()
    {
        QTest::addColumn<bool>("counted"); // the blocks counted make a whole table
        QTest::newRow("a block written, not yet counted") << true;
        QTest::newRow("a block of zeros after the last") << false;
    }
    // Builds a file with one block more than its header counts, in one of two ways, and gives it
    // to ReadParadoxTable and to ScanParadoxTextField.
    void blocksBeyondTheHeaderAreRefused()
    {
        QFETCH(bool, counted);
        BaseSpec spec;
        for (int i = 0; i < 300; ++i)
            spec.letters.append(QStringLiteral("L%1.doc").arg(i));
        QCOMPARE(WriteBase(m_folder, spec), QString());
        const QByteArray path = m_folder + "Letters.db";
        QByteArray bytes = readAll(path);
        const ParadoxLayout layout = CheckParadoxHeader(bytes, bytes.size());
        // The counted case takes a block away and changes the link in the one before it, so the
        // table needs several blocks.
        QVERIFY(layout.fileBlocks > 2);
        // Reads a 16-bit number with its low byte first. The quint8 casts keep bytes of 0x80 and
        // above from being widened as negative values.
        const auto u16 = [&](qsizetype at) {
            return int(quint8(bytes[at])) | (int(quint8(bytes[at + 1])) << 8);
        };
        // The counterpart of u16, low byte first: 300 = 0x012C is stored as 2C 01.
        const auto put16 = [&](qsizetype at, int value) {
            bytes[at] = char(value & 0xFF);
            bytes[at + 1] = char((value >> 8) & 0xFF);
        };
        if (counted) {
            // The header and the chain as they were before the last block came.
            const qsizetype lastBlock =
                layout.headerSize + qsizetype(layout.fileBlocks - 1) * layout.blockSize;
            // The word at offset 4 of a block tells where its last record starts, so one record
            // size is added before dividing. With records of 136 bytes and a word of 272, this
            // gives (272 + 136) / 136 = 3 records.
            const int lastRecords =
                (qint16(u16(lastBlock + 4)) + layout.recordSize) / layout.recordSize;
            const int records = layout.numRecords - lastRecords;
            // The record count takes 32 bits in the header, written as a low and a high half.
            put16(0x06, records & 0xFFFF);
            put16(0x08, records >> 16);
            put16(0x0C, layout.fileBlocks - 1);
            put16(0x10, layout.fileBlocks - 1);
            // The first word of a block is its link to the next one. Zero ends the chain at the
            // block before the last, which relies on the blocks being chained in file order.
            put16(lastBlock - layout.blockSize, 0);
            // Without the extra block, the patched table has to read completely. This proves that
            // the patches are consistent and that the refusal below is due to the extra block
            // alone.
            QCOMPARE(ReadParadoxTable(bytes.left(lastBlock), u"Letters"_s).rows.size(), records);
        } else {
            // Here the header stays as written; the added block is blank and nothing links to it.
            bytes.append(QByteArray(layout.blockSize, '\0'));
        }
        QVERIFY(writeAll(path, bytes));

        QCOMPARE(ErrorOf([&] { ReadParadoxTable(bytes, u"Letters"_s); }),
                 u"Table endommagée : Letters (fichier plus long que ses blocs)"_s);
        QFile file(QFile::decodeName(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The scan works on the open file instead of bytes in memory. The values it passes on are
        // ignored, since the result code is what counts.
        QCOMPARE(
            ScanParadoxTextField(file.handle(), file.size(), u"FileName"_s, [](const QString &) {}),
            FieldScan::Refused);
    }

    // The counts range from a single record to many blocks, cut exactly after the last record or
    // with some bytes of padding left.
    void shortLastBlockIsRead_data()
    {
        QTest::addColumn<int>("letters");
        QTest::addColumn<int>("padding"); // bytes kept after the last record
        QTest::newRow("one record, no padding") << 1 << 0;
        QTest::newRow("one block and a bit") << 40 << 0;
        QTest::newRow("many blocks, some padding") << 700 << 100;
        QTest::newRow("many blocks, no padding") << 700 << 0;
    }
    // Cuts the file after its last record and expects the whole list, then cuts one byte more and
    // expects an error.
    void shortLastBlockIsRead()
    {
        QFETCH(int, letters);
        QFETCH(int, padding);
        BaseSpec spec;
        for (int i = 0; i < letters; ++i)
            spec.letters.append(QStringLiteral("L%1.doc").arg(i));
        QCOMPARE(WriteBase(m_folder, spec), QString());
        const QByteArray path = m_folder + "Letters.db";
        const QByteArray whole = readAll(path);
        const qsizetype end = endOfRecords(whole);
        // Makes sure that the cut does shorten the file; otherwise the row would be testing an
        // ordinary padded table.
        QVERIFY(end + padding < whole.size());
        QVERIFY(writeAll(path, whole.left(end + padding)));

        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(QStringLiteral("SELECT FileName FROM Letters"));
        QCOMPARE(column(query, QStringLiteral("FileName")), spec.letters);
        Table table(base.session);
        table.setDatabaseName(QStringLiteral("BASE"));
        table.setTableName(QStringLiteral("Letters"));
        table.Open();
        // The last letter is the one at risk, as it lies in the shortened block.
        QVERIFY(table.Locate(QStringLiteral("FileName"), spec.letters.last(), true));

        // One byte of the last record missing: refused, never read short.
        QVERIFY(writeAll(path, whole.left(end - 1)));
        QFile file(QFile::decodeName(path));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // A clearly different time lets the live connection see that the file has changed since
        // the successful reading above.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                 QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(ErrorOf([&] { query.Open(); }),
                 QStringLiteral("Table endommagée : Letters (chaînage des blocs incorrect)"));
    }

    // An amount is stored in 17 bytes: one for the sign, the "not blank" bit and the number of
    // decimals, then 32 decimal digits of four bits. In c2 the low six bits give 2 decimals, so
    // digits ending in 0123 read as 1.23; in e0 they give 32.
    void bcdValuesAreExactDecimalText_data()
    {
        QTest::addColumn<QVariant>("stored"); // text written by pxlib, or the field's bytes
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QVariant>("read"); // null QVariant for NULL
        const auto bytes = [](const char *digits) { return QVariant(hex(digits)); };
        const QVariant null;
        // Written by pxlib.
        QTest::newRow("pxlib 1.23")
            << QVariant(QStringLiteral("1.23")) << 2 << QVariant(QStringLiteral("1.23"));
        // Zeros at the end of the decimals are dropped: -1.5 in a field of two decimals does not
        // come back as -1.50.
        QTest::newRow("pxlib -1.5")
            << QVariant(QStringLiteral("-1.5")) << 2 << QVariant(QStringLiteral("-1.5"));
        // pxlib's writer needs the point to see the units.
        QTest::newRow("pxlib 1.") << QVariant(QStringLiteral("1.")) << 0
                                  << QVariant(QStringLiteral("1"));
        QTest::newRow("pxlib 0") << QVariant(QStringLiteral("0")) << 4
                                 << QVariant(QStringLiteral("0"));
        // As other programs write them: sign and "not blank" bits, then the decimals.
        QTest::newRow("positive, 2 decimals")
            << bytes("c200000000000000000000000000000123") << 2 << QVariant(QStringLiteral("1.23"));
        // A negative amount has the digit bits inverted: edc is the complement of 123, and the
        // leading f digits stand for zeros.
        QTest::newRow("negative, 2 decimals") << bytes("42fffffffffffffffffffffffffffffedc") << 2
                                              << QVariant(QStringLiteral("-1.23"));
        QTest::newRow("zero, 2 decimals")
            << bytes("c200000000000000000000000000000000") << 2 << QVariant(QStringLiteral("0"));
        QTest::newRow("blank") << bytes("0000000000000000000000000000000000") << 2 << null;
        QTest::newRow("1, no decimals")
            << bytes("c000000000000000000000000000000001") << 0 << QVariant(QStringLiteral("1"));
        QTest::newRow("-1, no decimals")
            << bytes("40fffffffffffffffffffffffffffffffe") << 0 << QVariant(QStringLiteral("-1"));
        // The full 32 digits are far beyond what a double or a 64-bit integer holds, which is why
        // amounts are compared as text.
        QTest::newRow("32 nines, no decimals")
            << bytes("c099999999999999999999999999999999") << 0
            << QVariant(QStringLiteral("99999999999999999999999999999999"));
        QTest::newRow("32 decimals")
            << bytes("e000000000000000000000000000000001") << 32
            << QVariant(QStringLiteral("0.00000000000000000000000000000001"));
        // A converter from binary floating point leaves noise past the double's precision.
        QTest::newRow("0.123 from a double, 32 decimals")
            << bytes("e01229999999999999980b00e00000bf4a") << 32
            << QVariant(QStringLiteral("0.122999999999999998"));
        // The same noise in a negative amount: inverted, the digits begin with 122999999999999998,
        // then come a 0 and a b. The b is not a decimal digit, so the value ends before it, and
        // the zero at the end is dropped.
        QTest::newRow("-0.123 from a double, 32 decimals")
            << bytes("60edd666666666666667f4ff1fffff40b5") << 32
            << QVariant(QStringLiteral("-0.122999999999999998"));
        // Inverted, these digits are all zeros, and the result has to be a plain 0 without a minus
        // sign.
        QTest::newRow("negative zero")
            << bytes("42ffffffffffffffffffffffffffffffff") << 2 << QVariant(QStringLiteral("0"));
    }
    // Stores each amount beside a row left NULL, then reads it twice: straight from the bytes, and
    // through SQL.
    void bcdValuesAreExactDecimalText()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, decimals);
        QFETCH(QVariant, read);
        QVERIFY(QDir().mkpath(QFile::decodeName(m_folder)));
        const QByteArray path = m_folder + "Amounts.db";
        QCOMPARE(WriteParadoxTable(path,
                                   {ParadoxField::longInt(QStringLiteral("ID")),
                                    ParadoxField::bcd(QStringLiteral("Amount"), decimals)},
                                   {{1, stored}, {2, QVariant()}}),
                 QString());
        const ParadoxTableData data = ReadParadoxTable(readAll(path), QStringLiteral("Amounts"));
        QCOMPARE(data.rows.size(), 2);
        QCOMPARE(data.rows[0][1], read);
        // NULL has to stay distinct from zero, which reads as the text 0.
        QCOMPARE(data.rows[1][1], QVariant());

        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(QStringLiteral("SELECT Amount FROM Amounts WHERE ID = 1"));
        query.Open();
        // For the blank row, the expected null becomes an empty string, so a NULL amount also has
        // to give empty text through AsString.
        QCOMPARE(query.FieldByName(QStringLiteral("Amount")).AsString(), read.toString());
    }

    // The second amount holds the nibble a, five digits from the end. With two decimals this falls
    // in the integer part, so it cannot pass for the noise that a conversion from a double leaves
    // in the far decimals.
    void damagedBcdValueIsRefused()
    {
        QVERIFY(QDir().mkpath(QFile::decodeName(m_folder)));
        const QByteArray path = m_folder + "Amounts.db";
        QCOMPARE(WriteParadoxTable(path, {ParadoxField::bcd(QStringLiteral("Amount"), 2)},
                                   {{QStringLiteral("1")},
                                    {QVariant(hex("c2000000000000000000000000000a0123"))}}),
                 QString());
        const QString message =
            QStringLiteral("Table endommagée : Amounts (valeur décimale incorrecte dans le "
                           "champ Amount, enregistrement 2)");
        QCOMPARE(ErrorOf([&] { ReadParadoxTable(readAll(path), QStringLiteral("Amounts")); }),
                 message);

        // Through the connection, which copies rows as they are read: the
        // good first row copied before the damage is found answers nothing,
        // then or once the table is whole again.
        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(QStringLiteral("SELECT Amount FROM Amounts"));
        QCOMPARE(ErrorOf([&] { query.Open(); }), message);
        // Opened a second time on purpose: the first failure must not leave a partial copy that
        // the next Open takes for a complete table.
        QCOMPARE(ErrorOf([&] { query.Open(); }), message);
        QCOMPARE(WriteParadoxTable(path, {ParadoxField::bcd(QStringLiteral("Amount"), 2)},
                                   {{QStringLiteral("2")}, {QStringLiteral("3")}}),
                 QString());
        // The same query recovers once the file is sound, and the list shows no trace of the 1
        // copied before the damage was met.
        QCOMPARE(column(query, QStringLiteral("Amount")),
                 (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
    }

    // Dates and times come back as ISO text with three digits of milliseconds, so 7 ms has to read
    // .007 and not .7.
    void timesKeepTheirMilliseconds()
    {
        QVERIFY(QDir().mkpath(QFile::decodeName(m_folder)));
        const QByteArray path = m_folder + "Visits.db";
        // A leap day just before midnight: an error of one day or a rounded second would change
        // the date or the time.
        const QDateTime stamp(QDate(2024, 2, 29), QTime(23, 59, 58, 7));
        QCOMPARE(WriteParadoxTable(path,
                                   {ParadoxField::date(QStringLiteral("Day")),
                                    ParadoxField::time(QStringLiteral("At")),
                                    ParadoxField::timestamp(QStringLiteral("Stamp"))},
                                   {{QDate(1999, 12, 31), QTime(13, 45, 7, 89), stamp},
                                    {QDate(1, 1, 1), QTime(0, 0), QVariant()}}),
                 QString());
        const ParadoxTableData data = ReadParadoxTable(readAll(path), QStringLiteral("Visits"));
        QCOMPARE(data.rows.size(), 2);
        QCOMPARE(data.rows[0],
                 (QVariantList{QStringLiteral("1999-12-31"), QStringLiteral("13:45:07.089"),
                               QStringLiteral("2024-02-29T23:59:58.007")}));
        // The smallest cases: the first day of year 1, midnight, and an empty timestamp. Midnight
        // is a value of its own and must not be taken for a missing time.
        QCOMPARE(data.rows[1], (QVariantList{QStringLiteral("0001-01-01"),
                                             QStringLiteral("00:00:00.000"), QVariant()}));
    }

    // Tables that name no code page are read in the one of their language driver.
    void languageDriverGivesTheCodePage_data()
    {
        // The code page in which the text is really encoded. The file itself does not name it, so
        // the reader has to find it from the driver or the sort order.
        QTest::addColumn<int>("writtenIn");
        QTest::addColumn<QByteArray>("driver");
        QTest::addColumn<bool>("version3");
        QTest::addColumn<QString>("name");
        QTest::newRow("Paradox 4, HP Roman-8")
            << kRoman8CodePage << QByteArray("BLROM800") << false << text("Ça, élève Ñ.doc");
        QTest::newRow("Paradox 3.5, Cyrillic")
            << 866 << QByteArray("cyrr") << true << text("Пациент Иванов.doc");
        QTest::newRow("Paradox 3.5, Nordic")
            << 865 << QByteArray("nordan") << true << text("Søren Ærø.doc");
        QTest::newRow("Paradox 3.5, Windows")
            << 1252 << QByteArray("DBWINUS0") << true << text("Éloïse €.doc");
        // With neither a driver nor a telling sort order, the text is read in 437.
        QTest::newRow("Paradox 3.5, no driver")
            << 437 << QByteArray() << true << text("Élise Noël ü.doc");
        QTest::newRow("Paradox 3.5, no driver, Cyrillic sort order")
            << 866 << QByteArray() << true << text("Пациент Иванов.doc");
    }
    // Writes the table in a known code page, patches the header so that it names only the row's
    // driver, and checks that the names still decode.
    void languageDriverGivesTheCodePage()
    {
        QFETCH(int, writtenIn);
        QFETCH(QByteArray, driver);
        QFETCH(bool, version3);
        QFETCH(QString, name);
        QVERIFY(QDir().mkpath(QFile::decodeName(m_folder)));
        const QByteArray path = m_folder + "Letters.db";
        const QList<ParadoxField> fields{ParadoxField::longInt(QStringLiteral("LetterID")),
                                         ParadoxField::alpha(QStringLiteral("FileName"), 64)};
        QCOMPARE(
            WriteParadoxTable(path, fields, {{1, name}, {2, QStringLiteral("B.doc")}}, writtenIn),
            QString());
        QByteArray patched = version3 ? ParadoxAsVersion3(readAll(path), driver)
                                      : ParadoxWithLanguageDriver(readAll(path), driver);
        // An empty array means that the fixture could not patch the header. It has to be caught
        // here, before a byte is set by its offset.
        QVERIFY(!patched.isEmpty());
        // The sort order byte is all that a table without a driver's name tells.
        patched[0x29] = char(writtenIn == 866 && driver.isEmpty() ? 0xC0 : 0);
        QVERIFY(writeAll(path, patched));
        const ParadoxLayout layout = CheckParadoxHeader(patched, patched.size());
        // Confirms that the patched header names no code page; if it did, the driver would not be
        // put to the test.
        QCOMPARE(layout.codePage, 0);
        QCOMPARE(layout.languageDriver, driver);

        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(QStringLiteral("SELECT FileName FROM Letters"));
        QCOMPARE(column(query, QStringLiteral("FileName")),
                 (QStringList{name, QStringLiteral("B.doc")}));
        Table table(base.session);
        table.setDatabaseName(QStringLiteral("BASE"));
        table.setTableName(QStringLiteral("Letters"));
        table.Open();
        // Looking for the name in capitals shows that matching regardless of case also works for
        // accented and Cyrillic letters, not just for ASCII.
        QVERIFY(table.Locate(QStringLiteral("FileName"), name.toUpper(), true));
    }

    // Both the column's name and its content are Cyrillic, and the header gives only the driver,
    // so the names have to be decoded with the code page found from it.
    void fieldNamesAreDecodedToo()
    {
        QVERIFY(QDir().mkpath(QFile::decodeName(m_folder)));
        const QByteArray path = m_folder + "Patients.db";
        QCOMPARE(WriteParadoxTable(path, {ParadoxField::alpha(text("Фамилия"), 32)},
                                   {{text("Иванов")}}, 866),
                 QString());
        QVERIFY(writeAll(path, ParadoxAsVersion3(readAll(path), "cyrr")));
        const ParadoxTableData data = ReadParadoxTable(readAll(path), QStringLiteral("Patients"));
        QCOMPARE(data.columns.value(0).name, text("Фамилия"));
        QCOMPARE(data.rows.value(0), QVariantList{text("Иванов")});
    }

    // The rows set the order in which the two indications count: a known driver makes up for an
    // unsupported code page, and when neither can be used the message names the code page.
    void unknownCodePageOrDriverIsAClearError_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QByteArray>("driver");
        QTest::addColumn<QString>("message");
        QTest::newRow("driver unknown")
            << 0 << QByteArray("XYZZY800")
            << QStringLiteral("Pilote de langue XYZZY800 non pris en charge (table Letters)");
        QTest::newRow("code page unknown, no driver")
            << 1361 << QByteArray()
            << QStringLiteral("Page de code 1361 non prise en charge (table Letters)");
        QTest::newRow("code page unknown, driver unknown")
            << 1361 << QByteArray("XYZZY800")
            << QStringLiteral("Page de code 1361 non prise en charge (table Letters)");
        // An empty message stands for success: ascii reads the table correctly, as the text was
        // written in 437.
        QTest::newRow("code page unknown, driver known")
            << 1361 << QByteArray("ascii") << QString();
    }
    // With no code page and no driver, the sort order is the last indication left. When it is
    // unknown, the reader has to say so instead of falling back on a default.
    void unknownSortOrderWithoutDriverIsAClearError()
    {
        QVERIFY(QDir().mkpath(QFile::decodeName(m_folder)));
        const QByteArray path = m_folder + "Letters.db";
        QCOMPARE(WriteParadoxTable(path, kLetterFields, {{1, text("Élise.doc")}}, 437), QString());
        QByteArray patched = ParadoxAsVersion3(readAll(path), QByteArray());
        QVERIFY(!patched.isEmpty());
        // 0x77 is the 119 that the message gives in decimal.
        patched[0x29] = char(0x77);
        QVERIFY(writeAll(path, patched));
        const QString message = QStringLiteral(
            "Pilote de langue non indiqué, ordre de tri 119 inconnu (table Letters)");
        QCOMPARE(ErrorOf([&] { ReadParadoxTable(patched, QStringLiteral("Letters")); }), message);
        ConnectedBase base(m_folder);
        Table table(base.session);
        table.setDatabaseName(QStringLiteral("BASE"));
        table.setTableName(QStringLiteral("Letters"));
        QCOMPARE(ErrorOf([&] { table.Open(); }), message);
    }

    // Covers refusals and the one row that succeeds, patching both the driver and the code page
    // into a table written in 437.
    void unknownCodePageOrDriverIsAClearError()
    {
        QFETCH(int, codePage);
        QFETCH(QByteArray, driver);
        QFETCH(QString, message);
        QVERIFY(QDir().mkpath(QFile::decodeName(m_folder)));
        const QByteArray path = m_folder + "Letters.db";
        QCOMPARE(WriteParadoxTable(path, kLetterFields, {{1, text("Élise.doc")}}, 437), QString());
        QByteArray patched = ParadoxWithLanguageDriver(readAll(path), driver);
        QVERIFY(!patched.isEmpty());
        // The code page number is stored with its low byte first: 1361 = 0x0551 becomes 51 05. A
        // row with 0 leaves the table without a code page.
        patched[0x6A] = char(codePage & 0xFF);
        patched[0x6B] = char(codePage >> 8);
        QVERIFY(writeAll(path, patched));

        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(QStringLiteral("SELECT FileName FROM Letters"));
        if (message.isEmpty()) {
            QCOMPARE(column(query, QStringLiteral("FileName")), QStringList{text("Élise.doc")});
            return;
        }
        QCOMPARE(ErrorOf([&] { query.Open(); }), message);
        Table table(base.session);
        table.setDatabaseName(QStringLiteral("BASE"));
        table.setTableName(QStringLiteral("Letters"));
        // Query and Table have to report the same text, as they do for damaged files.
        QCOMPARE(ErrorOf([&] { table.Open(); }), message);
    }

private:
    // A base whose letters are A, B and C; WriteBase's error, if any.
    QString writeThreeLetters()
    {
        // The error is returned rather than checked here, because a QVERIFY inside a helper would
        // leave the helper alone and let the test go on.
        BaseSpec spec;
        spec.letters = {QStringLiteral("A.doc"), QStringLiteral("B.doc"), QStringLiteral("C.doc")};
        return WriteBase(m_folder, spec);
    }

    // Opens query on the letters' file names, left on the first row.
    static void openOnLetters(Query &query)
    {
        // Appends to the SQL, so the query has to be a new one without a statement. Errors from
        // Open pass through to the test.
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(QStringLiteral("SELECT FileName FROM Letters"));
        query.Open();
    }

    // Owns the temporary folder; renewed before and dropped after each run of a test.
    PerTestFolder m_temp;
    // Kept as bytes in the native encoding, so it goes through QFile::decodeName wherever Qt
    // expects a QString.
    QByteArray m_folder;
};

// Runs the tests without a graphical environment. The moc file has to be included after the class,
// since Q_OBJECT is used in a source file and the generated code needs the complete class.
QTEST_GUILESS_MAIN(TestParadox)
#include "tst_paradox.moc"
