/*
 * Writes small Paradox tables, runs the program's dump-table command on them in a child process
 * and compares the exit code, standard output and standard error with what is expected. Good
 * tables must come out as CSV with status 0, damaged or absent ones as a message with status 1,
 * and wrong arguments as a message with status 2. The tables are made by WriteParadoxTable in a
 * folder renewed for each test row; the error test then spoils the finished file byte by byte or
 * replaces it. Everything passes through runProgram, whose result holds both streams apart.
 */
#include "fixtures/ParadoxWriter.h"
#include "fixtures/TestFolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

// These let addColumn and QFETCH carry the two list types in test data. The macro specialises a Qt
// template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(QList<ParadoxField>)
Q_DECLARE_METATYPE(QList<QVariantList>)

namespace {

struct Run {
    // Stays at -1 when the program did not start, ran out of time or crashed. No test expects that
    // value, so such a run fails at its first check of the exit code.
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

QString programPath()
{
    return QStringLiteral(OSTRIVANEL_PROGRAM);
}

Run runProgram(const QStringList &arguments)
{
    QProcess process;
    process.start(programPath(), arguments);
    Run run;
    // The wait also fails when the program could not be started. It lasts at most 60 s; on an
    // early return the QProcess is destroyed, which kills a program still running, and whatever it
    // had printed is left out of the result.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only if every byte was taken. The file is closed as the function returns, so the
    // program started next reads the new content.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace

// The administrators' table dump, run as the real program.
class TestTableDump : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!programPath().isEmpty(), "ostrivanel-purge not built"); }
    void init() { m_temp.renew(); }
    void cleanup() { m_temp.drop(); }

    // One table holds fourteen fields of the various types and three records: ordinary and extreme
    // values, a second set with the other sign or truth value, and a record that is NULL but for
    // its number. The whole output is compared at once, so the column order counts too.
    void everyFieldTypeInItsFormat()
    {
        const QString path = m_temp.path() + u"/Patients.db"_s;
        const QList<ParadoxField> fields{
            ParadoxField::autoInc(u"ID"_s),      ParadoxField::alpha(u"Nom"_s, 40),
            ParadoxField::shortInt(u"Short"_s),  ParadoxField::longInt(u"Long"_s),
            ParadoxField::number(u"Number"_s),   ParadoxField::currency(u"Money"_s),
            ParadoxField::memo(u"Notes"_s, 11),  ParadoxField::logical(u"Actif"_s),
            ParadoxField::date(u"Né le"_s),      ParadoxField::time(u"Heure"_s),
            ParadoxField::timestamp(u"Vu le"_s), ParadoxField::bcd(u"Solde"_s, 2),
            ParadoxField::bytes(u"Code"_s, 4),   ParadoxField::alpha(u"Dit, \"alias\""_s, 20),
        };
        const QList<QVariantList> rows{
            {1, u"Dupré, \"Jo\""_s, -32767, 2147483647, 0.1, 1234.56, QVariant(), true,
             QDate(1950, 3, 1), QTime(8, 5, 3, 42),
             QDateTime(QDate(2001, 9, 9), QTime(1, 46, 40, 5)),
             QVariant(QByteArray::fromHex("42ffffffffffffffffffffffffffffee6b")),
             QByteArray("\x01\x02", 2), u"Élise\nNoël"_s},
            {2, u"Martin"_s, 0, -1, 1e21, -0.5, QVariant(), false, QDate(2024, 2, 29),
             QTime(23, 59, 59, 999), QDateTime(QDate(1, 1, 1), QTime(0, 0)),
             QVariant(QByteArray::fromHex("c200000000000000000000000000000000")), QVariant(),
             u" x "_s},
            {3, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
             QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        };
        QCOMPARE(WriteParadoxTable(QFile::encodeName(path), fields, rows), QString());

        const Run run = runProgram({u"dump-table"_s, path});
        QCOMPARE(run.exitCode, 0);
        // Twelve columns remain of the fourteen, so the NULL record is its 3 and eleven commas. A
        // comma, a quote or a line break puts a field in quotes, with inner quotes doubled, while
        // the spaces around x do not. The first Solde is stored negative with its digits
        // complemented: the final ee6b stands for 1194, printed with two decimals as -11.94.
        QCOMPARE(run.output,
                 QString(u"ID,Nom,Short,Long,Number,Money,Actif,Né le,Heure,Vu le,Solde,"
                         u"\"Dit, \"\"alias\"\"\"\n"
                         u"1,\"Dupré, \"\"Jo\"\"\",-32767,2147483647,0.1,1234.56,true,1950-03-01,"
                         u"08:05:03.042,2001-09-09T01:46:40.005,-11.94,\"Élise\nNoël\"\n"
                         u"2,Martin,0,-1,1e+21,-0.5,false,2024-02-29,23:59:59.999,"
                         u"0001-01-01T00:00:00.000,0.00, x \n"
                         u"3,,,,,,,,,,,\n"_s)
                     .toUtf8());
        // Fields that cannot be read are left out of the header and the records and named on
        // standard error, in table order; the exit code above is still 0.
        QCOMPARE(
            QString::fromUtf8(run.errors),
            u"ostrivanel-purge: Champs non lus (type non pris en charge)\u00A0: Notes, Code\n"_s);
    }

    // CSV readers skip blank lines: an empty field alone on its line is quoted.
    void emptyFieldAloneOnItsLineIsQuoted_data()
    {
        QTest::addColumn<QList<ParadoxField>>("fields");
        QTest::addColumn<QList<QVariantList>>("rows");
        QTest::addColumn<QByteArray>("output");
        const QList<ParadoxField> one{ParadoxField::alpha(u"FileName"_s, 20)};
        QTest::newRow("one column")
            << one << QList<QVariantList>{{u"a.jpg"_s}, {QVariant()}, {u"b.jpg"_s}}
            << "FileName\na.jpg\n\"\"\nb.jpg\n"_ba;
        QTest::newRow("one column, NULL alone")
            << one << QList<QVariantList>{{QVariant()}} << "FileName\n\"\"\n"_ba;
        // What counts is the number of columns printed, not the number in the table: Raw is
        // skipped, so N stands alone and its NULL is quoted, while the 7 after it is not.
        QTest::newRow("one column read, one skipped")
            << QList<ParadoxField>{ParadoxField::bytes(u"Raw"_s, 2), ParadoxField::longInt(u"N"_s)}
            << QList<QVariantList>{{QVariant(), QVariant()}, {QVariant(), 7}} << "N\n\"\"\n7\n"_ba;
        // With two columns the comma already keeps the line from being blank, so neither empty
        // field is quoted.
        QTest::newRow("two columns")
            << QList<ParadoxField>{ParadoxField::longInt(u"N"_s),
                                   ParadoxField::alpha(u"FileName"_s, 20)}
            << QList<QVariantList>{{QVariant(), QVariant()}} << "N,FileName\n,\n"_ba;
    }
    void emptyFieldAloneOnItsLineIsQuoted()
    {
        QFETCH(QList<ParadoxField>, fields);
        QFETCH(QList<QVariantList>, rows);
        QFETCH(QByteArray, output);
        const QString path = m_temp.path() + u"/Images.db"_s;
        QCOMPARE(WriteParadoxTable(QFile::encodeName(path), fields, rows), QString());
        const Run run = runProgram({u"dump-table"_s, path});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, output);
    }

    // BCD values as stored, every declared decimal, without binary floating point.
    void bcdValuesPrintTheirStoredDigits_data()
    {
        QTest::addColumn<QByteArray>("stored"); // the field's 17 bytes, in hex
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QByteArray>("printed");
        // In these rows the first byte carries the sign and the decimals: c2 is positive with 2,
        // 42 negative with 2, e0 positive with 32. The other 16 bytes hold 32 digits, one to a
        // half-byte, and a negative value has each of them complemented, so 6666 followed by f's
        // reads 9999 followed by zeros.
        QTest::newRow("32 decimals") << "e099990000000000001190014000010000"_ba << 32
                                     << "0.99990000000000001190014000010000"_ba;
        QTest::newRow("32 decimals, the smallest") << "e000000000000000000000000000000001"_ba << 32
                                                   << "0.00000000000000000000000000000001"_ba;
        QTest::newRow("32 decimals, negative") << "606666ffffffffffffffffffffffffffff"_ba << 32
                                               << "-0.99990000000000000000000000000000"_ba;
        // The digits end before the first half-byte that is not a decimal digit, here the b after
        // 1229999999999999980. Only those 19 are printed, without zeros to make up the 32
        // declared.
        QTest::newRow("noise past a double's precision left out")
            << "e01229999999999999980b00e00000bf4a"_ba << 32 << "0.1229999999999999980"_ba;
        QTest::newRow("2 decimals, trailing zero kept")
            << "c200000000000000000000000000000120"_ba << 2 << "1.20"_ba;
        QTest::newRow("zero, 2 decimals")
            << "c200000000000000000000000000000000"_ba << 2 << "0.00"_ba;
        // Complementing the f's gives only zeros, and the minus sign is then dropped: the result
        // is 0.00 and not -0.00.
        QTest::newRow("negative zero") << "42ffffffffffffffffffffffffffffffff"_ba << 2 << "0.00"_ba;
        QTest::newRow("32 nines, no decimals") << "c099999999999999999999999999999999"_ba << 0
                                               << "99999999999999999999999999999999"_ba;
    }
    void bcdValuesPrintTheirStoredDigits()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, decimals);
        QFETCH(QByteArray, printed);
        const QString path = m_temp.path() + u"/Amounts.db"_s;
        // The second record has a NULL amount, which must print as nothing, in contrast to a
        // stored zero, which prints its decimals.
        QCOMPARE(WriteParadoxTable(
                     QFile::encodeName(path),
                     {ParadoxField::longInt(u"ID"_s), ParadoxField::bcd(u"Amount"_s, decimals)},
                     {{1, QVariant(QByteArray::fromHex(stored))}, {2, QVariant()}}),
                 QString());
        const Run run = runProgram({u"dump-table"_s, path});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, "ID,Amount\n1," + printed + "\n2,\n");
    }

    // A table without records is no error: the header is printed, the status is 0 and standard
    // error stays empty.
    void emptyTableGivesTheHeaderAlone()
    {
        const QString path = m_temp.path() + u"/Vide.db"_s;
        QCOMPARE(WriteParadoxTable(QFile::encodeName(path), {ParadoxField::alpha(u"A"_s, 5)}, {}),
                 QString());
        const Run run = runProgram({u"dump-table"_s, path});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, "A\n"_ba);
        QCOMPARE(run.errors, QByteArray());
    }

    void errorsGoToStandardErrorWithStatus1_data()
    {
        QTest::addColumn<QString>("damage");  // what is done to a good table
        QTest::addColumn<QString>("message"); // %1: the table file's path
        QTest::newRow("missing") << u"remove"_s << u"Table introuvable\u00A0: %1"_s;
        QTest::newRow("truncated")
            << u"truncate"_s << u"Table endommagée : %1 (chaînage des blocs incorrect)"_s;
        QTest::newRow("not a table")
            << u"garbage"_s << u"Table endommagée : %1 (ce n'est pas un fichier de table)"_s;
        QTest::newRow("password") << u"password"_s
                                  << u"Table endommagée : %1 (table protégée par mot de passe)"_s;
        QTest::newRow("folder") << u"folder"_s << u"Table introuvable\u00A0: %1"_s;
    }
    void errorsGoToStandardErrorWithStatus1()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        const QString path = m_temp.path() + u"/Letters.db"_s;
        QList<QVariantList> rows;
        // With 64 bytes for the name alone, 200 records take well over 12,800 bytes. Cutting 4000
        // off the end therefore removes records and leaves the start of the file whole, which is
        // why the message speaks of the blocks and not of a file that is no table.
        for (int i = 0; i < 200; ++i)
            rows.append({i, u"L%1.doc"_s.arg(i)});
        QCOMPARE(WriteParadoxTable(
                     QFile::encodeName(path),
                     {ParadoxField::longInt(u"LetterID"_s), ParadoxField::alpha(u"FileName"_s, 64)},
                     rows),
                 QString());
        QByteArray bytes = readAll(path);
        if (damage == u"remove"_s) {
            QVERIFY(QFile::remove(path));
        } else if (damage == u"truncate"_s) {
            QVERIFY(writeAll(path, bytes.left(bytes.size() - 4000)));
        } else if (damage == u"garbage"_s) {
            QVERIFY(writeAll(path, QByteArray(4096, 'x')));
        } else if (damage == u"password"_s) {
            // Four bytes replace four, so everything after them keeps its offset and the table
            // differs from a good one only here.
            bytes.replace(0x5C, 4, "\x12\x34\x56\x78");
            QVERIFY(writeAll(path, bytes));
        } else {
            // The file has to go first, since a folder cannot be made under a name in use. A
            // folder at the table's path is reported just like a missing table.
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkdir(path));
        }
        const Run run = runProgram({u"dump-table"_s, path});
        QCOMPARE(run.exitCode, 1);
        // Nothing may reach standard output, even when only the end of the table is missing: the
        // damage has to be found before the header is printed.
        QCOMPARE(run.output, QByteArray());
        QCOMPARE(QString::fromUtf8(run.errors),
                 u"ostrivanel-purge: Erreur : "_s + message.arg(path) + u'\n');
    }

    void wrongArgumentsAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << QStringList{u"dump-table"_s}
                                 << u"Indiquez la table : ostrivanel-purge dump-table FICHIER.db"_s;
        QTest::newRow("two files")
            << QStringList{u"dump-table"_s, u"a.db"_s, u"b.db"_s} << u"Argument en trop : b.db"_s;
        QTest::newRow("an option") << QStringList{u"dump-table"_s, u"--csv"_s, u"a.db"_s}
                                   << u"Option inconnue pour dump-table : --csv"_s;
    }
    void wrongArgumentsAreRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // None of the files named in the rows is ever created. The refusal must come from the
        // arguments alone, as trying to open a.db would end in status 1 and another message.
        const Run run = runProgram(arguments);
        // A usage error, as for every command.
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.output, QByteArray());
        QCOMPARE(QString::fromUtf8(run.errors),
                 u"ostrivanel-purge: "_s + message +
                     u"\nostrivanel-purge: Voir «\u00a0ostrivanel-purge --help\u00a0».\n"_s);
    }
};

// Runs the tests under a QCoreApplication, without a display. The class with Q_OBJECT is declared
// in this source file, so the code moc generates for it is included after it.
QTEST_GUILESS_MAIN(TestTableDump)
#include "tst_tabledump.moc"
