#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/ParadoxCodePage.h"
#include "db/ParadoxReader.h"
#include "db/Query.h"
#include "db/Table.h"
#include "fixtures/DemoBase.h"
#include "fixtures/ErrorOf.h"
#include "fixtures/ParadoxWriter.h"
#include "fixtures/TestBase.h"
#include "fixtures/TestFolders.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QByteArray readAll(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QByteArray &path, const QByteArray &bytes)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QStringList column(Query &query, const QString &field)
{
    QStringList values;
    for (query.Open(); !query.Eof(); query.Next())
        values.append(query.FieldByName(field).AsString());
    query.Close();
    return values;
}

const QList<ParadoxField> kLetterFields{ParadoxField::longInt(QStringLiteral("LetterID")),
                                        ParadoxField::alpha(QStringLiteral("FileName"), 64)};

} // namespace

class TestParadox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_temp.renew();
        m_folder = m_temp.nativePath() + "/base/";
    }
    void cleanup() { m_temp.drop(); }

    void readsTheDemoBase()
    {
        QCOMPARE(WriteDemoBase(m_folder), QString());
        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(QStringLiteral("SELECT FileName FROM Letters"));
        const QStringList letters = column(query, QStringLiteral("FileName"));
        QCOMPARE(letters, DemoBaseSpec().letters);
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

    void codePageBytes_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("437") << 437 << QByteArray("\x90lise \x82\x87\xb5") << text("Élise éç╡");
        QTest::newRow("850") << 850 << QByteArray("\x90lise \x82\x87\xb5") << text("Élise éçÁ");
        QTest::newRow("1252") << 1252 << QByteArray("\xc9lise \xe9\xe7\x80") << text("Élise éç€");
        QTest::newRow("1252 undefined byte") << 1252 << QByteArray("\x81") << QString(QChar(0x81));
    }
    void codePageBytes()
    {
        QFETCH(int, codePage);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, decoded);
        QCOMPARE(DecodeCodePage(bytes, codePage), decoded);
        QCOMPARE(EncodeCodePage(decoded, codePage), std::optional<QByteArray>(bytes));
        QCOMPARE(EncodeCodePage(text("€"), 850), std::nullopt);
        QVERIFY(ErrorOf([&] {
                    DecodeCodePage(bytes, 932);
                }).startsWith(QStringLiteral("Page de code")));
    }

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
        query.SQL().append(QStringLiteral("SELECT * FROM \"%1\"").arg(tableName));
        QCOMPARE(column(query, QStringLiteral("FileName")), QStringList{QStringLiteral("A.doc")});
    }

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
        query.ParamByName(QStringLiteral("filename")).setAsString(QStringLiteral("%A"));
        QCOMPARE(ErrorOf([&] { query.Open(); }), message);
        QVERIFY(!query.Active());
    }

    void missingFolderRefusesTheConnection()
    {
        const QString message = ErrorOf([&] { ConnectedBase base(m_folder + "absent/"); });
        QVERIFY2(message.startsWith(QStringLiteral("Répertoire de la base introuvable : ")),
                 qPrintable(message));
    }

    void damagedTableFilesGiveAClearError_data()
    {
        QTest::addColumn<int>("keep");    // bytes kept from the start; -1 for garbage
        QTest::addColumn<int>("garbage"); // bytes of garbage appended
        QTest::newRow("empty file") << 0 << 0;
        QTest::newRow("garbage") << 0 << 5000;
        QTest::newRow("16 bytes") << 16 << 0;
        QTest::newRow("common header only") << 0x58 << 0;
        QTest::newRow("data header only") << 0x78 << 0;
        QTest::newRow("inside the field names") << 0x200 << 0;
        QTest::newRow("header without blocks") << 2048 << 0;
        QTest::newRow("last byte missing") << -2 << 0;
        QTest::newRow("half a block") << -1024 << 0;
        QTest::newRow("header then garbage") << 0x78 << 4000;
    }
    void damagedTableFilesGiveAClearError()
    {
        QFETCH(int, keep);
        QFETCH(int, garbage);
        QCOMPARE(WriteDemoBase(m_folder), QString());
        const QByteArray path = m_folder + "Letters.db";
        const QByteArray whole = readAll(path);
        QByteArray damaged = keep < 0 ? whole.left(whole.size() + keep + 1) : whole.left(keep);
        QRandomGenerator random(42);
        for (int i = 0; i < garbage; ++i)
            damaged.append(char(random.bounded(256)));
        QVERIFY(writeAll(path, damaged));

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
        QCOMPARE(ErrorOf([&] { table.Open(); }), message);
        // The other tables of the base still answer.
        query.SQL() = {QStringLiteral("SELECT VERSION FROM VERSION WHERE MODULE = \"DATABASE\"")};
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("VERSION")).AsInteger(), 450);
    }

    // Random damage anywhere in a table file is either read or refused with
    // an error; it never crashes (also run under the sanitizers).
    void randomDamageNeverCrashes()
    {
        QStringList names;
        for (int i = 0; i < 300; ++i)
            names.append(QStringLiteral("L%1.doc").arg(i));
        BaseSpec spec;
        spec.letters = names;
        QCOMPARE(WriteBase(m_folder, spec), QString());
        const QByteArray whole = readAll(m_folder + "Letters.db");
        QVERIFY(whole.size() > 4096);
        QCOMPARE(ReadParadoxTable(whole, QStringLiteral("Letters")).rows.size(), 300);

        QRandomGenerator random(2024);
        int refused = 0;
        for (int round = 0; round < 3000; ++round) {
            QByteArray damaged = whole;
            const int changes = 1 + int(random.bounded(4));
            for (int i = 0; i < changes; ++i) {
                // Mostly the header, where the structure lives.
                const qsizetype at =
                    random.bounded(4) == 0 ? random.bounded(damaged.size()) : random.bounded(0x800);
                damaged[at] = char(random.bounded(256));
            }
            if (random.bounded(5) == 0)
                damaged.truncate(random.bounded(damaged.size()));
            try {
                const ParadoxTableData data = ReadParadoxTable(damaged, QStringLiteral("Letters"));
                QVERIFY(data.rows.size() <= 100000);
            } catch (const EDatabaseError &error) {
                QVERIFY(error.message().startsWith(QStringLiteral("Table endommagée : Letters")) ||
                        error.message().startsWith(QStringLiteral("Page de code")));
                ++refused;
            }
        }
        QVERIFY(refused > 0);
    }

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
        QVERIFY(table.Locate(field, QStringLiteral("a.DOC"), true));
        QVERIFY(!table.Locate(field, QStringLiteral("B.doc"), true));
        Query count(base.session);
        count.setDatabaseName(QStringLiteral("BASE"));
        count.SQL().append(QStringLiteral("SELECT count(*) AS N FROM Letters"));
        QCOMPARE(column(count, QStringLiteral("N")), QStringList{QStringLiteral("1")});

        // Same second: the content and the exact time differ.
        const QByteArray path = m_folder + "Letters.db";
        const QDateTime time = QFileInfo(QFile::decodeName(path)).lastModified();
        QCOMPARE(WriteParadoxTable(
                     path,
                     {ParadoxField::longInt(QStringLiteral("LetterID")),
                      ParadoxField::longInt(QStringLiteral("PatientID")),
                      ParadoxField::alpha(QStringLiteral("FileName"), 128)},
                     {{1, 101, QStringLiteral("B.doc")}, {2, 102, QStringLiteral("C.doc")}}),
                 QString());
        QFile file(QFile::decodeName(path));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(time.addMSecs(1), QFileDevice::FileModificationTime));
        file.close();

        // A count names no column: the table is still seen as read.
        QCOMPARE(column(count, QStringLiteral("N")), QStringList{QStringLiteral("2")});
        QVERIFY(!table.Locate(field, QStringLiteral("A.doc"), true));
        QVERIFY(table.Locate(field, QStringLiteral("b.doc"), true));
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(QStringLiteral("SELECT FileName FROM Letters"));
        QCOMPARE(column(query, field),
                 (QStringList{QStringLiteral("B.doc"), QStringLiteral("C.doc")}));

        // Replaced by a damaged file: an error, never the old copy.
        QVERIFY(writeAll(path, QByteArray(3000, 'x')));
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
        BaseSpec spec;
        spec.letters = {QStringLiteral("A.doc"), QStringLiteral("B.doc"), QStringLiteral("C.doc")};
        QCOMPARE(WriteBase(m_folder, spec), QString());
        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(QStringLiteral("SELECT FileName FROM Letters"));
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("FileName")).AsString(), QStringLiteral("A.doc"));

        spec.letters = {QStringLiteral("D.doc")};
        QCOMPARE(WriteBase(m_folder, spec), QString());
        QFile file(QFile::decodeName(m_folder + "Letters.db"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                 QFileDevice::FileModificationTime));
        file.close();

        Table table(base.session);
        table.setDatabaseName(QStringLiteral("BASE"));
        table.setTableName(QStringLiteral("Letters"));
        table.Open();
        QVERIFY(table.Locate(QStringLiteral("FileName"), QStringLiteral("D.doc"), true));
        QVERIFY(!table.Locate(QStringLiteral("FileName"), QStringLiteral("A.doc"), true));
        query.Next();
        QCOMPARE(query.FieldByName(QStringLiteral("FileName")).AsString(), QStringLiteral("B.doc"));
        query.Close();
        QCOMPARE(column(query, QStringLiteral("FileName")), QStringList{QStringLiteral("D.doc")});
    }

    void tableFilesAreNeverWritten()
    {
        QCOMPARE(WriteDemoBase(m_folder), QString());
        QStringList before;
        const QDir dir(QFile::decodeName(m_folder));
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
        QCOMPARE(after, before);
    }

private:
    PerTestFolder m_temp;
    QByteArray m_folder;
};

QTEST_GUILESS_MAIN(TestParadox)
#include "tst_paradox.moc"
