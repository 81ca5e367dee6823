/*
 * Exercises Query against small Paradox tables written to disk: binding a parameter, reading
 * fields, stepping to the end, and the messages of the exceptions it throws. A test writes a base
 * under m_folder, connects to it with ConnectedBase, points a Query at the database name BASE,
 * fills SQL() and calls Open before it reads rows. Writing the base returns an error text, so
 * comparing it with an empty QString stops the test early and prints the reason. The Query is
 * declared after the ConnectedBase and is therefore destroyed first.
 */
#include "common/Exception.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "fixtures/DemoBase.h"
#include "fixtures/ErrorOf.h"
#include "fixtures/ParadoxWriter.h"
#include "fixtures/TestBase.h"
#include "fixtures/TestFolders.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

namespace {

const QString kVersionQuery =
    QStringLiteral("SELECT VERSION FROM VERSION WHERE MODULE = \"DATABASE\"");

} // namespace

class TestQuery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around every data row as well as every plain test, so no row
    // sees tables written by another.
    void init()
    {
        m_temp.renew();
        // The trailing slash matters: versionQuery appends the bare file name VERSION.DB to this
        // path.
        m_folder = m_temp.nativePath() + "/base/";
    }
    void cleanup() { m_temp.drop(); }

    void parameterIsBoundByName_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("rows");
        const QString img2 = QStringLiteral("C:\\Base\\Images\\IMG2.JPG");
        QTest::newRow("ending") << QStringLiteral("%IMG2.JPG") << QStringList{img2};
        QTest::newRow("other case") << QStringLiteral("%img2.jpg") << QStringList{img2};
        // The percent sign also takes the X, so a LIKE on the ending accepts XIMG3.JPG and not
        // just a file called IMG3.JPG.
        QTest::newRow("merely ending")
            << QStringLiteral("%IMG3.JPG") << QStringList{QStringLiteral("XIMG3.JPG")};
        QTest::newRow("none") << QStringLiteral("%IMG9.JPG") << QStringList{};
        QTest::newRow("underscore matches any character")
            << QStringLiteral("%SCAN_4.TIF")
            << QStringList{QStringLiteral("\\\\serveur\\base\\Imports\\SCAN_4.TIF")};
        // Pasted into the SQL text, this value would close the string and make the condition true
        // for every row. Bound as a parameter it is merely a pattern that no stored name fits,
        // hence the empty list.
        QTest::newRow("quotes stay data") << QStringLiteral("%' OR '1'='1") << QStringList{};
    }
    void parameterIsBoundByName()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, rows);
        QCOMPARE(WriteDemoBase(m_folder), QString());
        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        // Close and clear run here on a query that was never opened and has no text, so both must
        // be harmless in that state.
        query.Close();
        query.SQL().clear();
        query.SQL().append(QStringLiteral("Select * from Images where FileName like :filename"));
        query.ParamByName(QStringLiteral("filename")).setAsString(value);
        QStringList found;
        // Open already stands on the first row, so Eof is tested before any field is read; with no
        // match the loop body never runs and found stays empty.
        for (query.Open(); !query.Eof(); query.Next())
            found.append(query.FieldByName(QStringLiteral("FileName")).AsString());
        QCOMPARE(found, rows);
        QVERIFY(query.Eof());
        query.Next(); // past the end stays there
        QVERIFY(query.Eof());
        query.Close();
        QVERIFY(!query.Active());
    }

    void unsetParameterIsAnError()
    {
        QCOMPARE(WriteDemoBase(m_folder), QString());
        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(QStringLiteral("Select * from Images where FileName like :filename"));
        QCOMPARE(ErrorOf<Exception>([&] { query.Open(); }),
                 QStringLiteral("Aucune valeur pour le paramètre 'filename'"));
        // The name is given in capitals while the text says :filename, so parameter lookup must
        // ignore case. The same object must also open normally after the failed attempt.
        query.ParamByName(QStringLiteral("FILENAME")).setAsString(QStringLiteral("%"));
        query.Open();
        QVERIFY(!query.Eof());
    }

    void versionQuery_data()
    {
        QTest::addColumn<bool>("wholeNumberField");
        // The variant carries three cases: a number to store, an invalid QVariant for a blank
        // field, and a string as the marker for leaving the DATABASE row out.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("version");
        QTest::newRow("number field") << false << QVariant(450.0) << 450;
        QTest::newRow("negative number") << false << QVariant(-50.0) << -50;
        QTest::newRow("long field") << true << QVariant(450) << 450;
        QTest::newRow("negative") << true << QVariant(-50) << -50;
        QTest::newRow("empty field reads 0") << true << QVariant() << 0;
        QTest::newRow("no row reads 0") << true << QVariant(QStringLiteral("no row")) << 0;
    }
    void versionQuery()
    {
        QFETCH(bool, wholeNumberField);
        QFETCH(QVariant, stored);
        QFETCH(int, version);
        BaseSpec spec;
        // The VERSION table is left out of the base because the test writes its own, with the
        // field type the data row asks for.
        spec.versionTable = false;
        QCOMPARE(WriteBase(m_folder, spec), QString());
        const bool noRow = stored.typeId() == QMetaType::QString;
        // The LETTRES row is present in every case, so a query that ignored its WHERE clause would
        // read 7 instead of, say, 450, or 0 when there is no DATABASE row.
        QList<QVariantList> rows{{QStringLiteral("LETTRES"), 7}};
        if (!noRow)
            rows.append({QStringLiteral("DATABASE"), stored});
        const ParadoxField versionField = wholeNumberField
                                              ? ParadoxField::longInt(QStringLiteral("VERSION"))
                                              : ParadoxField::number(QStringLiteral("VERSION"));
        QCOMPARE(WriteParadoxTable(
                     m_folder + "VERSION.DB",
                     {ParadoxField::alpha(QStringLiteral("MODULE"), 20), versionField}, rows),
                 QString());

        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(kVersionQuery);
        query.Open();
        // A blank field still yields a row, so Eof is true straight after Open only in the "no
        // row" case.
        QCOMPARE(query.Eof(), noRow);
        // With no row at all, FieldByName must still find the column and AsInteger must give 0
        // rather than throw.
        QCOMPARE(query.FieldByName(QStringLiteral("VERSION")).AsInteger(), version);
    }

    // The double-quoted word names no column, so it is the string DATABASE.
    void doubleQuotedWordIsAString()
    {
        QCOMPARE(WriteDemoBase(m_folder), QString());
        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(
            QStringLiteral("SELECT MODULE, VERSION FROM VERSION WHERE MODULE <> \"DATABASE\""));
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("MODULE")).AsString(), QStringLiteral("LETTRES"));
        QCOMPARE(query.FieldByName(QStringLiteral("VERSION")).AsString(), QStringLiteral("120"));
        query.Next();
        QVERIFY(query.Eof());
    }

    void changedTextIsRunAgainOnOpen()
    {
        QCOMPARE(WriteDemoBase(m_folder), QString());
        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(QStringLiteral("SELECT MODULE FROM VERSION"));
        query.Open();
        // Opening an already open query with the same text must not fail, and the first row must
        // still be the current one.
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("MODULE")).AsString(),
                 QStringLiteral("DATABASE"));
        // The text is replaced without a Close. If Open kept the old rows, FileName would not be
        // among their columns and the lookup below would throw.
        query.SQL() = {QStringLiteral("SELECT FileName FROM Letters")};
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("FileName")).AsString(),
                 QStringLiteral("l100.DOC"));
    }

    void fieldErrors()
    {
        QCOMPARE(WriteDemoBase(m_folder), QString());
        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(QStringLiteral("SELECT MODULE FROM VERSION"));
        QCOMPARE(ErrorOf<Exception>([&] { query.FieldByName(QStringLiteral("MODULE")); }),
                 QStringLiteral("Opération impossible sur un ensemble de données fermé"));
        query.Open();
        QCOMPARE(ErrorOf<Exception>([&] { query.FieldByName(QStringLiteral("FileName")); }),
                 QStringLiteral("Champ introuvable : FileName"));
        // Finding the field succeeds here; it is the conversion that throws. Text that is no
        // number is an error, whereas a blank field reads as 0 in versionQuery.
        QCOMPARE(
            ErrorOf<Exception>([&] { query.FieldByName(QStringLiteral("MODULE")).AsInteger(); }),
            QStringLiteral("'DATABASE' n'est pas une valeur entière correcte"));
    }

    // Rows belong to the connection they were read from. Once it is gone, each use has to throw
    // until the query is closed and opened again, even if the database has been reconnected
    // meanwhile.
    void disconnectingWhileOpenLeavesNoDanglingRows()
    {
        QCOMPARE(WriteDemoBase(m_folder), QString());
        ConnectedBase base(m_folder);
        Query query(base.session);
        query.setDatabaseName(QStringLiteral("BASE"));
        query.SQL().append(QStringLiteral("SELECT FileName FROM Letters"));
        query.Open();
        base.database->setConnected(false);
        QCOMPARE(ErrorOf<Exception>([&] { query.Next(); }),
                 QStringLiteral("Base de données non connectée : BASE"));
        // A new connection is not the one the rows came from.
        base.database->setConnected(true);
        QCOMPARE(ErrorOf<Exception>([&] { query.FieldByName(QStringLiteral("FileName")); }),
                 QStringLiteral("Base de données non connectée : BASE"));
        query.Close();
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("FileName")).AsString(),
                 QStringLiteral("l100.DOC"));
        // Now the database object itself is released, not just disconnected, and the query must
        // still be able to name BASE in its message.
        base.database.reset();
        QCOMPARE(ErrorOf<Exception>([&] { query.Next(); }),
                 QStringLiteral("Base de données non connectée : BASE"));
        // This call is outside ErrorOf, so an exception would fail the test: Close has to work
        // without a database.
        query.Close();
    }

private:
    PerTestFolder m_temp;
    QByteArray m_folder;
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
