/*
 * Exercises the ODBC connection from opening to error message: bound parameters, result sets, the
 * text search of locate, table checks, login and refused connections. initTestCase registers the
 * drivers and fills one SQLite file, which most tests reach through open, each with a connection
 * of its own. Those tables are shared, so a row added to Letters or Images changes the counts that
 * other tests expect; tests that need further data make their own table or file. Refusals are read
 * as text through databaseError.
 */
#include "db/Connection.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Drivers.h"
#include "db/LoginHandler.h"
#include "db/Session.h"
#include "db/odbc/OdbcConnection.h"
#include "fixtures/OdbcStandIn.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Runs fn and returns the message of the EDatabaseError it raises; fails the test otherwise.
template <typename Fn> QString databaseError(Fn fn)
{
    try {
        fn();
    } catch (const EDatabaseError &error) {
        return error.message();
    }
    // Returned when fn raises nothing. It matches none of the expected texts, so a test has to
    // check for an expected text before it checks that another one is absent.
    return u"<no error>"_s;
}

QStringList column(ResultSet &rows, const QString &name)
{
    QStringList values;
    // Reads from the current position to the end, so a set whose first row was already taken gives
    // only the rest. The name must exist, since columnIndex answers -1 for an unknown one.
    const int index = rows.columnIndex(name);
    while (rows.next())
        values.append(rows.value(index));
    return values;
}

// Answers like a user who types only a password: it leaves the offered user name unchanged and
// records what it was asked, for connectsThroughDatabaseAndLogin to compare.
class AnsweringLogin : public LoginHandler {
public:
    bool login(const QString &databaseName, QString &userName, QString &password) override
    {
        askedDatabase = databaseName;
        offeredUser = userName;
        password = u"typed-password"_s;
        return true;
    }
    QString askedDatabase;
    QString offeredUser;
};

} // namespace

// The SQL Server driver through ODBC, run against the SQLite3 ODBC driver as
// the database and against FreeTDS on a closed port for a refused connection.
class TestOdbcConnection : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_databaseFile;

    // Gives each caller a new connection to the shared file; needs initTestCase to have registered
    // the drivers and set m_databaseFile.
    std::unique_ptr<Connection> open() const
    {
        return OpenOdbcConnection(OdbcStandIn::sqliteDriver(),
                                  OdbcStandIn::sqliteParams(m_databaseFile));
    }

    static void run(Connection &connection, const QString &sql, const QueryParams &params = {})
    {
        std::unique_ptr<ResultSet> rows = connection.execute(sql, params);
        while (rows->next()) {
        }
    }

    // The table name becomes part of the SQL text because a name cannot be bound as a parameter;
    // the values are bound, so backslashes and percent signs in them need no escaping.
    static void insertAll(Connection &connection, const QString &table, const QStringList &values)
    {
        for (const QString &value : values)
            run(connection, u"INSERT INTO %1 (FileName) VALUES (:name)"_s.arg(table),
                {{u"name"_s, value}});
    }

    // SQL Server notation puts the port after the comma, here port 1 on the local machine. The
    // password is a recognisable text, so that tests can look for it in error messages. Callers
    // change single entries with insert, which replaces the value already under that key.
    static QMap<QString, QString> closedServerParams()
    {
        return {{u"SERVER NAME"_s, u"127.0.0.1,1"_s},
                {u"DATABASE NAME"_s, u"Ostrivanel"_s},
                {u"USER NAME"_s, u"sa"_s},
                {u"PASSWORD"_s, u"Never-Shown-42"_s},
                {u"CONNECT TIMEOUT"_s, u"3"_s},
                {u"BLOB SIZE"_s, u"300"_s},
                {u"LANGDRIVER"_s, u"BLLT1FR0"_s}};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString error = OdbcStandIn::registerDrivers(m_dir.path());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_databaseFile = m_dir.filePath(u"base é.sqlite"_s);

        const std::unique_ptr<Connection> connection = open();
        run(*connection, u"CREATE TABLE VERSION (VERSION INTEGER, MODULE VARCHAR(20))"_s);
        run(*connection, u"INSERT INTO VERSION VALUES (:v, :m)"_s,
            {{u"v"_s, u"450"_s}, {u"m"_s, u"DATABASE"_s}});
        run(*connection, u"INSERT INTO VERSION VALUES (:v, :m)"_s,
            {{u"v"_s, u"12"_s}, {u"m"_s, u"OTHER"_s}});

        // Note is left out of the inserts and is therefore NULL in all four rows. Of the names,
        // only the first two end in IMG_0001.JPG when case is ignored.
        run(*connection, u"CREATE TABLE Images (FileName VARCHAR(255), Note VARCHAR(100))"_s);
        insertAll(*connection, u"Images"_s,
                  {u"C:\\Base\\Images\\IMG_0001.JPG"_s, u"img_0001.jpg"_s, u"IMG_0001.JPG.bak"_s,
                   u"C:\\Base\\Images\\IMG_0002.JPG"_s});

        // The names serve locate: accents, LIKE's special characters, a backslash, the Kelvin sign
        // U+212A, a sharp s and an emoji. Together with the NULL row below they make ten rows, a
        // number openResultSetSurvivesOtherStatements relies on.
        run(*connection, u"CREATE TABLE Letters (FileName VARCHAR(255))"_s);
        insertAll(*connection, u"Letters"_s,
                  {u"Lettre1.doc"_s, u"ÉTÉ.DOC"_s, u"a%b.doc"_s, u"a_b.doc"_s, u"[x].doc"_s,
                   u"back\\slash.doc"_s, u"\u212Aey.doc"_s, u"Straße.doc"_s, u"emoji😀.doc"_s});
        run(*connection, u"INSERT INTO Letters (FileName) VALUES (NULL)"_s);

        run(*connection, u"CREATE TABLE Padded (Code CHAR(12))"_s);
        run(*connection, u"INSERT INTO Padded VALUES ('ab.doc    ')"_s);
    }

    // DATABASE stands in double quotes and has to be compared as text, not taken for a column
    // name. The column is found under another letter case, and next keeps answering false once the
    // rows are used up.
    void versionQuery()
    {
        const std::unique_ptr<Connection> connection = open();
        const std::unique_ptr<ResultSet> rows =
            connection->execute(u"SELECT VERSION FROM VERSION WHERE MODULE = \"DATABASE\""_s, {});
        QVERIFY(rows->next());
        QCOMPARE(rows->value(rows->columnIndex(u"version"_s)), u"450"_s);
        QVERIFY(!rows->next());
        QVERIFY(!rows->next());
    }

    void imagesQueryWithParameter()
    {
        const std::unique_ptr<Connection> connection = open();
        // LIKE ignores ASCII case in SQLite, so img_0001.jpg matches. The pattern has no % at its
        // end, which leaves out the .bak name.
        const std::unique_ptr<ResultSet> rows =
            connection->execute(u"Select * from Images where FileName like :filename"_s,
                                {{u"filename"_s, u"%IMG_0001.JPG"_s}});
        QCOMPARE(rows->columnIndex(u"FILENAME"_s), 0);
        QCOMPARE(rows->columnIndex(u"note"_s), 1);
        QCOMPARE(rows->columnIndex(u"Missing"_s), -1);
        QStringList names;
        while (rows->next()) {
            names.append(rows->value(0));
            QCOMPARE(rows->value(1), QString()); // NULL reads as empty
        }
        names.sort();
        QCOMPARE(names, (QStringList{u"C:\\Base\\Images\\IMG_0001.JPG"_s, u"img_0001.jpg"_s}));
    }

    void namedParameters()
    {
        const std::unique_ptr<Connection> connection = open();
        // One value serves both :n and :N, and its key may carry the colon. The ':x' inside quotes
        // is text and asks for no parameter.
        std::unique_ptr<ResultSet> rows = connection->execute(
            u"select FileName, ':x' as Literal from Letters where FileName = :n or FileName = :N"_s,
            {{u":n"_s, u"a_b.doc"_s}});
        QCOMPARE(column(*rows, u"FileName"_s), QStringList{u"a_b.doc"_s});
        rows = connection->execute(u"select ':x' as Literal"_s, {});
        QCOMPARE(column(*rows, u"literal"_s), QStringList{u":x"_s});

        const QString missing = databaseError(
            [&] { connection->execute(u"select * from Letters where FileName = :absent"_s, {}); });
        QVERIFY2(missing.contains(u"absent"_s), qPrintable(missing));
    }

    void parametersAreNeverSqlText()
    {
        const std::unique_ptr<Connection> connection = open();
        // Joined into the SQL, the first value would give FileName = 'x' OR '1'='1', which is true
        // for every row. Bound as a parameter it is compared as one name, which Letters does not
        // hold.
        for (const QString &value :
             {u"x' OR '1'='1"_s, u"'); DROP TABLE Letters; --"_s, u"\" OR \"\"=\""_s}) {
            std::unique_ptr<ResultSet> rows = connection->execute(
                u"select FileName from Letters where FileName = :v"_s, {{u"v"_s, value}});
            QVERIFY(!rows->next());
            QVERIFY(!connection->locate(u"Letters"_s, u"FileName"_s, value, true));
        }
        connection->checkTable(u"Letters"_s);
    }

    void unicodeAndLongValues()
    {
        const std::unique_ptr<Connection> connection = open();
        run(*connection, u"CREATE TABLE Notes (Body TEXT)"_s);
        // Long enough to be read in several parts, with multi-byte characters
        // straddling the part boundaries.
        QString longText;
        // Each round adds 5 UTF-16 units, which are 10 bytes in UTF-8, so 4000 rounds give 20000
        // units or 40000 bytes.
        while (longText.size() < 20000)
            longText += u"é€😀a"_s;
        const QStringList values = {u"Élodie — ☃ 𝄞"_s, longText, QString()};
        for (const QString &value : values)
            run(*connection, u"INSERT INTO Notes VALUES (:b)"_s, {{u"b"_s, value}});
        std::unique_ptr<ResultSet> rows = connection->execute(u"select Body from Notes"_s, {});
        QCOMPARE(column(*rows, u"Body"_s), values);
    }

    void locate_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("caseSensitiveLike");

        struct Case {
            const char *name;
            QString value;
            bool caseInsensitive;
            bool found;
        };
        // The value must not act as a pattern: as one, a%.doc would match a%b.doc and a_b.doc, and
        // % alone every name that is not NULL. aXb.doc and x.doc test the other direction, where
        // the stored a_b.doc or [x].doc would be the pattern. SQLite's own LIKE folds only ASCII
        // letters by default, so finding ÉTÉ.DOC by été.doc, or the Kelvin name by KEY.doc, takes
        // more than LIKE.
        const QList<Case> cases = {
            {"exact", u"Lettre1.doc"_s, true, true},
            {"other case", u"LETTRE1.DOC"_s, true, true},
            {"other case, case kept", u"LETTRE1.DOC"_s, false, false},
            {"exact, case kept", u"Lettre1.doc"_s, false, true},
            {"accented other case", u"été.doc"_s, true, true},
            {"accented, case kept", u"été.doc"_s, false, false},
            {"accent missing", u"ete.doc"_s, true, false},
            {"prefix only", u"Lettre1"_s, true, false},
            {"suffix only", u"ettre1.doc"_s, true, false},
            {"trailing blank", u"Lettre1.doc "_s, true, false},
            {"percent in value", u"A%B.DOC"_s, true, true},
            {"percent as wildcard", u"a%.doc"_s, true, false},
            {"percent alone", u"%"_s, true, false},
            {"underscore in value", u"a_b.doc"_s, true, true},
            {"underscore as wildcard", u"aXb.doc"_s, true, false},
            {"brackets in value", u"[X].DOC"_s, true, true},
            {"brackets as class", u"x.doc"_s, true, false},
            {"backslash in value", u"BACK\\SLASH.DOC"_s, true, true},
            {"kelvin sign folds to k", u"KEY.doc"_s, true, true},
            {"kelvin sign, case kept", u"key.doc"_s, false, false},
            {"sharp s", u"STRAßE.DOC"_s, true, true},
            {"sharp s is not ss", u"STRASSE.DOC"_s, true, false},
            {"emoji", u"EMOJI😀.DOC"_s, true, true},
            {"empty matches NULL", QString(), true, true},
        };
        // Runs each of the 24 cases twice, 48 rows in all, with the same expected result: the way
        // the server treats case must not change what locate answers.
        for (const bool caseSensitiveLike : {false, true}) {
            for (const Case &c : cases) {
                QTest::addRow("%s%s", c.name, caseSensitiveLike ? " / case-sensitive LIKE" : "")
                    << c.value << c.caseInsensitive << c.found << caseSensitiveLike;
            }
        }
    }

    void locate()
    {
        QFETCH(QString, value);
        QFETCH(bool, caseInsensitive);
        QFETCH(bool, found);
        QFETCH(bool, caseSensitiveLike);
        const std::unique_ptr<Connection> connection = open();
        // Stands for a server whose collation tells letter case apart.
        if (caseSensitiveLike)
            run(*connection, u"PRAGMA case_sensitive_like = ON"_s);
        QCOMPARE(connection->locate(u"Letters"_s, u"FileName"_s, value, caseInsensitive), found);
        QCOMPARE(connection->locate(u"letters"_s, u"FILENAME"_s, value, caseInsensitive), found);
    }

    void locateErrors()
    {
        const std::unique_ptr<Connection> connection = open();
        // A well-formed name that does not exist is reported as not found; one with characters a
        // name may not have is reported as incorrect. Names cannot be bound like values, so their
        // form has to be checked before they enter the SQL text.
        QString message =
            databaseError([&] { connection->locate(u"Nope"_s, u"FileName"_s, u"a"_s, true); });
        QVERIFY2(message.startsWith(u"Table introuvable : Nope"_s), qPrintable(message));
        message =
            databaseError([&] { connection->locate(u"Letters"_s, u"NoField"_s, u"a"_s, true); });
        QVERIFY2(message.startsWith(u"Champ introuvable : NoField"_s), qPrintable(message));
        message = databaseError([&] {
            connection->locate(u"Letters; DROP TABLE Letters"_s, u"FileName"_s, u"a"_s, true);
        });
        QVERIFY2(message.startsWith(u"Nom de table incorrect : "_s), qPrintable(message));
        message = databaseError(
            [&] { connection->locate(u"Letters"_s, u"FileName] FROM x --"_s, u"a"_s, true); });
        QVERIFY2(message.startsWith(u"Nom de champ incorrect : "_s), qPrintable(message));
        // After four errors the same connection still works and Letters is still there.
        QVERIFY(connection->locate(u"Letters"_s, u"FileName"_s, u"Lettre1.doc"_s, true));
    }

    void checkTable()
    {
        const std::unique_ptr<Connection> connection = open();
        connection->checkTable(u"Letters"_s);
        connection->checkTable(u"VERSION"_s);
        const QString message = databaseError([&] { connection->checkTable(u"Missing"_s); });
        QVERIFY2(message.startsWith(u"Table introuvable : Missing"_s), qPrintable(message));
        QVERIFY(databaseError([&] {
                    connection->checkTable(u"a b"_s);
                }).startsWith(u"Nom de table incorrect : a b"_s));
    }

    void variableWidthTextKeepsItsBlanks()
    {
        // The SQLite3 driver reports CHAR columns as VARCHAR: the value is what was stored.
        const std::unique_ptr<Connection> connection = open();
        std::unique_ptr<ResultSet> rows = connection->execute(u"select Code from Padded"_s, {});
        QCOMPARE(column(*rows, u"Code"_s), QStringList{u"ab.doc    "_s});
        // Ignoring case does not mean ignoring blanks: the four trailing blanks have to be given,
        // and ab.doc alone finds nothing.
        QVERIFY(connection->locate(u"Padded"_s, u"Code"_s, u"AB.DOC    "_s, true));
        QVERIFY(!connection->locate(u"Padded"_s, u"Code"_s, u"ab.doc"_s, true));
    }

    void openResultSetSurvivesOtherStatements()
    {
        const std::unique_ptr<Connection> connection = open();
        std::unique_ptr<ResultSet> rows =
            connection->execute(u"select FileName from Letters order by FileName"_s, {});
        QVERIFY(rows->next());
        const QString first = rows->value(0);
        QVERIFY(connection->locate(u"Letters"_s, u"FileName"_s, u"a_b.doc"_s, true));
        std::unique_ptr<ResultSet> other =
            connection->execute(u"select count(*) from Images"_s, {});
        QVERIFY(other->next());
        QCOMPARE(other->value(0), u"4"_s);
        // Continues where the first read stopped: nine rows remain, and with the one kept in first
        // there are ten, the NULL row among them.
        QStringList rest = column(*rows, u"FileName"_s);
        rest.prepend(first);
        QCOMPARE(rest.size(), 10);
    }

    void resultSetOutlivesConnection()
    {
        std::unique_ptr<Connection> connection = open();
        std::unique_ptr<ResultSet> rows =
            connection->execute(u"select MODULE from VERSION order by MODULE"_s, {});
        // The connection goes before a single row has been read, so the result set has to keep
        // alive whatever it still needs of it.
        connection.reset();
        QCOMPARE(column(*rows, u"module"_s), (QStringList{u"DATABASE"_s, u"OTHER"_s}));
    }

    void connectsThroughDatabaseAndLogin()
    {
        Session session;
        session.AddAlias(u"DBSource_MSSQL"_s, u"MSSQL"_s,
                         {u"USER NAME=sa"_s, u"BLOB SIZE=300"_s, u"LANGDRIVER=BLLT1FR0"_s});
        Database database(session);
        AnsweringLogin login;
        database.setLoginHandler(&login);
        database.setDatabaseName(u"DBSource_MSSQL"_s);
        QStringList params = OdbcStandIn::sqliteAliasLines(m_databaseFile);
        params.append(u"PASSWORD="_s);
        database.setParams(params);
        // The login handler and the parameters must be set by now, since this call asks for the
        // login and opens the connection.
        database.setConnected(true);
        QVERIFY(database.Connected());
        QCOMPARE(login.askedDatabase, u"DBSource_MSSQL"_s);
        QCOMPARE(login.offeredUser, u"sa"_s);
        std::unique_ptr<ResultSet> rows = database.connection()->execute(
            u"SELECT VERSION FROM VERSION WHERE MODULE = \"DATABASE\""_s, {});
        QCOMPARE(column(*rows, u"VERSION"_s), QStringList{u"450"_s});
    }

    void standInBase()
    {
        const QString file = m_dir.filePath(u"written.sqlite"_s);
        const QString error = OdbcStandIn::writeBase(file, 452, {u"L1.DOC"_s},
                                                     {u"C:\\Base\\Images\\IMG2.JPG"_s, u"b.png"_s});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const std::unique_ptr<Connection> connection =
            OpenOdbcConnection(OdbcStandIn::sqliteDriver(), OdbcStandIn::sqliteParams(file));
        std::unique_ptr<ResultSet> rows =
            connection->execute(u"SELECT VERSION FROM VERSION WHERE MODULE = \"DATABASE\""_s, {});
        QCOMPARE(column(*rows, u"VERSION"_s), QStringList{u"452"_s});
        QVERIFY(connection->locate(u"Letters"_s, u"FileName"_s, u"l1.doc"_s, true));
        rows = connection->execute(u"Select * from Images where FileName like :filename"_s,
                                   {{u"filename"_s, u"%IMG2.JPG"_s}});
        QCOMPARE(column(*rows, u"FileName"_s), QStringList{u"C:\\Base\\Images\\IMG2.JPG"_s});
        QVERIFY(!OdbcStandIn::writeBase(file, 1, {}, {}).isEmpty()); // tables already there
    }

    void closedServerIsRefused_data()
    {
        QTest::addColumn<bool>("driverNamed");
        QTest::newRow("driver named by the alias") << true;
        QTest::newRow("default driver") << false;
    }

    void closedServerIsRefused()
    {
        QFETCH(bool, driverNamed);
        QMap<QString, QString> params = closedServerParams();
        // Without this entry the connection picks its default driver. Both rows expect the same
        // FreeTDS message, so the default has to lead to FreeTDS as well.
        if (driverNamed)
            params.insert(u"ODBC DRIVER"_s, OdbcStandIn::freeTdsDriver());
        Session session;
        const QString message = databaseError([&] { OpenConnection(session, u"MSSQL"_s, params); });
        // FreeTDS's own words.
        QVERIFY2(message.contains(u"Unable to connect"_s), qPrintable(message));
        // An error text can end up in front of a user, so neither the password nor the connection
        // string keyword PWD may appear in it.
        QVERIFY(!message.contains(u"Never-Shown-42"_s));
        QVERIFY(!message.contains(u"PWD"_s, Qt::CaseInsensitive));
    }

    void unknownOdbcDriver()
    {
        const QString message = databaseError([&] {
            OpenOdbcConnection(u"No Such Driver"_s, OdbcStandIn::sqliteParams(m_databaseFile));
        });
        // The driver manager's own words.
        QVERIFY2(message.contains(u"No Such Driver"_s) && message.contains(u"unixODBC"_s),
                 qPrintable(message));
    }

    void valuesThatCouldAddKeywordsAreRefused_data()
    {
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("value");
        QTest::newRow("password") << u"PASSWORD"_s << u"pw};DRIVER={SQLite3 stand-in}"_s;
        QTest::newRow("server") << u"SERVER NAME"_s << u"x}"_s;
        QTest::newRow("database") << u"DATABASE NAME"_s << u"a};Database=/tmp/other"_s;
    }

    void valuesThatCouldAddKeywordsAreRefused()
    {
        QFETCH(QString, parameter);
        QFETCH(QString, value);
        QMap<QString, QString> params = closedServerParams();
        params.insert(u"ODBC DRIVER"_s, OdbcStandIn::freeTdsDriver());
        params.insert(parameter, value);
        const QString message = databaseError([&] { OpenOdbcConnection(u"FreeTDS"_s, params); });
        // The message names the parameter, so the user can tell which entry to change, but repeats
        // neither its value nor the password.
        QVERIFY2(message.contains(parameter), qPrintable(message));
        QVERIFY(!message.contains(value));
        QVERIFY(!message.contains(u"Never-Shown-42"_s));
    }

    void valuesWithSemicolonsStayWhole()
    {
        // Braced, so the password reaches the driver whole and adds no keyword:
        // the server is still the closed port, not the database of the text.
        QMap<QString, QString> params = closedServerParams();
        // Semicolons without a closing brace are accepted. Were they to split the value, Server
        // would name port 2 and Database would be x.
        params.insert(u"PASSWORD"_s, u"a;Database=x;Server=127.0.0.1,2"_s);
        const QString message = databaseError([&] { OpenOdbcConnection(u"FreeTDS"_s, params); });
        QVERIFY2(message.contains(u"Unable to connect"_s), qPrintable(message));
        QVERIFY(!message.contains(u"Database=x"_s));
    }
};

QTEST_GUILESS_MAIN(TestOdbcConnection)
#include "tst_odbcconnection.moc"
