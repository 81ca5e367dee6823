/*
 * Exercises Table, mainly Locate, which searches a field for a complete value and reports whether
 * a row holds it. The tests write a base into a fresh folder, connect, set the database and table
 * names and call Open before searching. The data-driven test fixes what counts as equal, and the
 * later ones cover switching tables, error messages and the loss of the connection. A value that
 * is not there gives false, while a closed table, an unknown field or a missing connection throws.
 */
#include "db/DatabaseError.h"
#include "db/Table.h"
#include "fixtures/DemoBase.h"
#include "fixtures/ErrorOf.h"
#include "fixtures/TestBase.h"
#include "fixtures/TestFolders.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

namespace {

} // namespace

class TestTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_temp.renew();
        m_folder = m_temp.nativePath() + "/base/";
    }
    void cleanup() { m_temp.drop(); }

    void locateMatchesWholeValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("searched");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<bool>("found");
        // Decodes the literals as UTF-8, so the accented names depend on this source file being
        // saved in that encoding.
        const auto t = [](const char *utf8) { return QString::fromUtf8(utf8); };
        QTest::newRow("other case") << t("l100.DOC") << t("L100.doc") << true << true;
        QTest::newRow("other case, exact asked")
            << t("l100.DOC") << t("L100.doc") << false << false;
        QTest::newRow("same case, exact asked") << t("l100.DOC") << t("l100.DOC") << false << true;
        QTest::newRow("accented capital") << t("Élise.doc") << t("élise.doc") << true << true;
        QTest::newRow("accented, all capitals")
            << t("lélise.doc") << t("LÉLISE.DOC") << true << true;
        // Ignoring case must not go as far as ignoring accents: É equals é but not E.
        QTest::newRow("accent is not case") << t("Élise.doc") << t("Elise.doc") << true << false;
        // The searched name spells É as E followed by the combining accent U+0301, two code units
        // against one in the stored name, yet the two must compare equal.
        QTest::newRow("decomposed accent")
            << t("Élise.doc") << t("E\u0301lise.doc") << true << true;
        QTest::newRow("partial value") << t("L100.doc") << t("L10") << true << false;
        QTest::newRow("longer value") << t("L10") << t("L100.doc") << true << false;
        QTest::newRow("trailing blank") << t("L100.doc") << t("L100.doc ") << true << false;
        // Unlike a LIKE in a Query, Locate gives the percent sign and the underscore no special
        // meaning: L% does not find L100.doc, and L_1.doc is not found by LX1.doc.
        QTest::newRow("no wildcard") << t("L100.doc") << t("L%") << true << false;
        QTest::newRow("underscore is a character") << t("L_1.doc") << t("LX1.doc") << true << false;
        // The value holds both kinds of quote, so neither may upset the search.
        QTest::newRow("quote in value") << t("L'1\".doc") << t("l'1\".DOC") << true << true;
        // A null string must match nothing, rather than settle on the first row.
        QTest::newRow("nothing asked") << t("L100.doc") << QString() << true << false;
    }
    void locateMatchesWholeValues()
    {
        QFETCH(QString, stored);
        QFETCH(QString, searched);
        QFETCH(bool, caseInsensitive);
        QFETCH(bool, found);
        BaseSpec spec;
        // Other.doc is listed ahead of the value under test, so a hit requires looking beyond the
        // first entry.
        spec.letters = {QStringLiteral("Other.doc"), stored};
        QCOMPARE(WriteBase(m_folder, spec), QString());
        ConnectedBase base(m_folder);
        Table table(base.session);
        table.setDatabaseName(QStringLiteral("BASE"));
        table.setTableName(QStringLiteral("Letters"));
        table.Open();
        QVERIFY(table.Active());
        // The search runs twice on the same open table, so the second call must give the same
        // answer wherever the first one left off.
        QCOMPARE(table.Locate(QStringLiteral("FileName"), searched, caseInsensitive), found);
        // The field name itself is found whatever its case.
        QCOMPARE(table.Locate(QStringLiteral("FILENAME"), searched, caseInsensitive), found);
    }

    void locateOnTheDemoBase()
    {
        QCOMPARE(WriteDemoBase(m_folder), QString());
        ConnectedBase base(m_folder);
        Table table(base.session);
        table.setDatabaseName(QStringLiteral("BASE"));
        table.setTableName(QStringLiteral("Letters"));
        table.Open();
        const QString field = QStringLiteral("FileName");
        QVERIFY(table.Locate(field, QStringLiteral("L100.doc"), true));
        QVERIFY(table.Locate(field, QStringLiteral("l5.doc"), true));
        QVERIFY(table.Locate(field, QString::fromUtf8("LÉLISE.doc"), true));
        QVERIFY(!table.Locate(field, QStringLiteral("L101.doc"), true));
        // L1.doc shares its beginning and its ending with l100.DOC, which still does not make it a
        // match.
        QVERIFY(!table.Locate(field, QStringLiteral("L1.doc"), true));
        table.Close();
        QVERIFY(!table.Active());
        // One Table object can serve several tables in turn: close it, change the name, open it
        // again.
        table.setTableName(QStringLiteral("Images"));
        table.Open();
        // Images hold paths: a bare name is not a whole value there.
        QVERIFY(!table.Locate(field, QStringLiteral("IMG1.JPG"), true));
        // The stored value is a path, so the whole path has to be given, though its case is still
        // ignored.
        QVERIFY(table.Locate(field, QStringLiteral("images\\img1.jpg"), true));
    }

    void errorsNameWhatIsMissing()
    {
        QCOMPARE(WriteDemoBase(m_folder), QString());
        ConnectedBase base(m_folder);
        Table table(base.session);
        table.setDatabaseName(QStringLiteral("BASE"));
        table.setTableName(QStringLiteral("Absente"));
        QCOMPARE(ErrorOf([&] { table.Open(); }), QStringLiteral("Table introuvable : Absente"));
        QVERIFY(!table.Active());
        // A failed Open leaves the table inactive, so the name can be corrected without a Close.
        table.setTableName(QStringLiteral("Letters"));
        // Searching a closed table throws instead of returning false, so a caller cannot mistake
        // it for a missing value.
        QCOMPARE(
            ErrorOf([&] { table.Locate(QStringLiteral("FileName"), QStringLiteral("x"), true); }),
            QStringLiteral("Opération impossible sur un ensemble de données fermé"));
        table.Open();
        QCOMPARE(
            ErrorOf([&] { table.Locate(QStringLiteral("Fichier"), QStringLiteral("x"), true); }),
            QStringLiteral("Champ introuvable : Fichier"));
    }

    void connectionIsCheckedAtEachUse()
    {
        QCOMPARE(WriteDemoBase(m_folder), QString());
        ConnectedBase base(m_folder);
        Table table(base.session);
        table.setDatabaseName(QStringLiteral("Inconnue"));
        table.setTableName(QStringLiteral("Letters"));
        // Setting an unknown database name raises nothing by itself; the error comes from Open,
        // which is where the name is looked up.
        QCOMPARE(ErrorOf([&] { table.Open(); }),
                 QStringLiteral("Base de données inconnue : Inconnue"));

        table.setDatabaseName(QStringLiteral("BASE"));
        table.Open();
        base.database->setConnected(false);
        QCOMPARE(ErrorOf([&] {
                     table.Locate(QStringLiteral("FileName"), QStringLiteral("L5.doc"), true);
                 }),
                 QStringLiteral("Base de données non connectée : BASE"));
        // Reconnecting is enough here: the table is searched again without a new Open, whereas a
        // Query has to be closed and reopened.
        base.database->setConnected(true);
        QVERIFY(table.Locate(QStringLiteral("FileName"), QStringLiteral("L5.doc"), true));
        // With the database object released, the name BASE no longer leads anywhere, so the
        // message changes from not connected to unknown.
        base.database.reset();
        QCOMPARE(ErrorOf([&] {
                     table.Locate(QStringLiteral("FileName"), QStringLiteral("L5.doc"), true);
                 }),
                 QStringLiteral("Base de données inconnue : BASE"));
    }

private:
    PerTestFolder m_temp;
    // Set by init for each test and ends in a slash, ready to be passed to the functions that
    // write the base.
    QByteArray m_folder;
};

QTEST_GUILESS_MAIN(TestTable)
#include "tst_table.moc"
