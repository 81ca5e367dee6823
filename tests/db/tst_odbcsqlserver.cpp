#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/Drivers.h"
#include "db/Session.h"
#include "db/engine/ConfigStore.h"
#include "db/odbc/OdbcConnection.h"
#include "fixtures/OdbcStandIn.h"
#include "fixtures/TdsStandIn.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The accents make a wrong conversion visible: "Mot-de-passe-ete" must be refused, and the UTF-8,
// UTF-16 and Latin-1 forms all differ.
const QString Password = u"Mot-de-passe-été"_s;
const QString VersionQuery = u"SELECT VERSION FROM VERSION WHERE MODULE = \"DATABASE\""_s;
// Error texts begin with this sentence and a newline, with the detail after it, so the tests
// compare the beginning only.
const QString Lost = u"La connexion au serveur de base de données a été perdue."_s;
const QString Deadlock = u"Transaction (Process ID 51) was deadlocked on lock resources"_s;

// Runs fn and returns the text of the EDatabaseError it throws; other exceptions pass through.
// When nothing is thrown the placeholder comes back, so a check on the expected text fails and
// shows why.
template <typename Fn> QString databaseError(Fn fn)
{
    try {
        fn();
    } catch (const EDatabaseError &error) {
        return error.message();
    }
    return u"<no error>"_s;
}

// Reads the rows from the current position to the end, so the result set is used up afterwards.
// Reading to the end also brings out an error that arrives only while rows are being fetched.
QStringList column(ResultSet &rows, int index = 0)
{
    QStringList values;
    while (rows.next())
        values.append(rows.value(index));
    return values;
}

// Gives 21 names, L1.doc to L20.doc and ÉTÉ.DOC. The last is in capitals so that a lookup of
// été.doc must fold accented letters, while ete.doc must still miss.
QStringList letters()
{
    QStringList names;
    for (int i = 1; i <= 20; ++i)
        names.append(u"L%1.doc"_s.arg(i));
    names.append(u"ÉTÉ.DOC"_s);
    return names;
}

} // namespace

// The SQL Server road through the real FreeTDS ODBC driver, against a TDS
// stand-in server on loopback that keeps SQL Server's rules.
class TestOdbcSqlServer : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order: first the server, then the directory holding its
    // database, then the directory around both.
    QTemporaryDir m_dir;
    std::unique_ptr<QTemporaryDir> m_serverDir;
    std::unique_ptr<TdsStandIn> m_server;

    // Builds a fresh database and starts a server on it. The database is written before the start,
    // with version 450, the rows of letters() and two image names, one with a folder path and one
    // without.
    void startServer(TdsStandIn::Options options = {})
    {
        // A password of "secret" is replaced by the accented one; any other, such as the "é7" of
        // the masking test, is kept.
        if (options.password == u"secret"_s)
            options.password = Password;
        // A directory of its own for each server keeps rows inserted by one test out of the next.
        m_serverDir = std::make_unique<QTemporaryDir>(m_dir.filePath(u"server-XXXXXX"_s));
        QVERIFY(m_serverDir->isValid());
        m_server = std::make_unique<TdsStandIn>(m_serverDir->path());
        QCOMPARE(TdsStandIn::writeBase(m_server->sqliteFile(), 450, letters(),
                                       {u"C:\\Base\\Images\\IMG_0001.JPG"_s, u"b.png"_s}),
                 QString());
        const QString error = m_server->start(options);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // Needs a started server, whose options supply the defaults. Only a null password means the
    // server's own; an empty but non-null one would be sent as given.
    QMap<QString, QString> params(const QString &password = QString()) const
    {
        const TdsStandIn::Options &options = m_server->options();
        return {{u"SERVER NAME"_s, m_server->serverName()},
                {u"DATABASE NAME"_s, options.database},
                {u"USER NAME"_s, options.user},
                {u"PASSWORD"_s, password.isNull() ? options.password : password},
                {u"CONNECT TIMEOUT"_s, u"5"_s},
                {u"QUERY TIMEOUT"_s, u"10"_s}};
    }

    std::unique_ptr<Connection> open() const
    {
        return OpenOdbcConnection(OdbcStandIn::freeTdsDriver(), params());
    }

    // The engine store of this test, with the SQL Server driver's settings.
    void writeEngineStore(const QByteArray &mssqlLines)
    {
        const QString path = m_dir.filePath(u"engine.cfg"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The extra lines go right behind the driver line of the stock settings, so they land in
        // the same section. An empty argument leaves the stock text as it is, which is how a test
        // puts the defaults back.
        file.write(ConfigStore::StockDefaults().replace("ODBC DRIVER=FreeTDS\n",
                                                        "ODBC DRIVER=FreeTDS\n" + mssqlLines));
        file.close();
        // The variable holds for the whole process, so the file stays in force for later tests
        // until it is written again.
        qputenv("OSTRIVANEL_ENGINE_CFG", QFile::encodeName(path));
    }

private Q_SLOTS:
    // The driver registration and the FreeTDS settings must be in place before the first
    // connection is opened, so both are done here, once for the run.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QString error = OdbcStandIn::registerDrivers(m_dir.path());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        error = TdsStandIn::configureFreeTds(m_dir.path());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        writeEngineStore({});
    }

    void cleanup()
    {
        // The server goes first because its SQLite file lies in the directory removed next.
        m_server.reset();
        m_serverDir.reset();
    }

    // The login turns QUOTED_IDENTIFIER ON and the server undoes a SET made
    // inside a call: the one sent as a plain batch lasts, so "DATABASE" is a
    // string for the version query, sent alone or with parameters.
    void versionQueryWithTheSessionSetting()
    {
        startServer();
        const std::unique_ptr<Connection> connection = open();
        // The login's own requests must have gone as plain batches: a setting made inside a call
        // would be undone when the call ends.
        QCOMPARE(m_server->count(u"rpcs"_s), 0);
        // Counting from here leaves out the login's requests.
        const int afterLogin = m_server->count();

        std::unique_ptr<ResultSet> rows = connection->execute(VersionQuery, {});
        QCOMPARE(column(*rows), QStringList{u"450"_s});
        rows =
            connection->execute(VersionQuery + u" AND VERSION > :least"_s, {{u"least"_s, u"1"_s}});
        QCOMPARE(column(*rows), QStringList{u"450"_s});
        // One request each: a plain batch, then one call with its parameters,
        // never prepared and unprepared.
        QCOMPARE(m_server->count(), afterLogin + 2);
        QCOMPARE(m_server->count(u"rpcs"_s), 1);
        QVERIFY(!connection->connectionLost());
    }

    // The first request is the session setting, so error 1934 strikes there. Opening must then
    // fail as a whole, with the setting named first and the server's own words kept, instead of
    // handing out a connection that reads "DATABASE" as a column name.
    void sessionSettingRefused()
    {
        TdsStandIn::Options options;
        options.errorAt = {1};
        options.errorNumber = 1934;
        options.errorMessage = u"SET failed because of incorrect settings"_s;
        startServer(options);
        const QString message = databaseError([&] { open(); });
        QVERIFY2(message.startsWith(u"Impossible de régler la session du serveur "
                                    u"(QUOTED_IDENTIFIER OFF)."_s),
                 qPrintable(message));
        QVERIFY2(message.contains(options.errorMessage), qPrintable(message));
    }

    void loginRefused_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("expected");
        // The password differs from the right one in its accents only, so a conversion that drops
        // accents would let this login through.
        QTest::newRow("wrong password")
            << u"sa"_s << u"Mot-de-passe-ete"_s << u"Base"_s << u"Login failed for user 'sa'."_s;
        QTest::newRow("unknown user")
            << u"personne"_s << Password << u"Base"_s << u"Login failed for user 'personne'."_s;
        QTest::newRow("unknown database")
            << u"sa"_s << Password << u"Autre"_s << u"Cannot open database \"Autre\""_s;
    }

    void loginRefused()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, database);
        QFETCH(QString, expected);
        startServer();
        // The server keeps its own user and database; only the client's map is altered, insert
        // replacing the entry already there.
        QMap<QString, QString> given = params(password);
        given.insert(u"USER NAME"_s, user);
        given.insert(u"DATABASE NAME"_s, database);
        const QString message =
            databaseError([&] { OpenOdbcConnection(OdbcStandIn::freeTdsDriver(), given); });
        QVERIFY2(message.contains(expected), qPrintable(message));
        // Neither the password tried nor the right one may show up in the message, whatever the
        // letter case.
        QVERIFY(!message.contains(password, Qt::CaseInsensitive));
        QVERIFY(!message.contains(Password, Qt::CaseInsensitive));
    }

    // User, password and database names reach the server letter for letter.
    void nonAsciiNames_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("database");
        QTest::newRow("password") << u"sa"_s << u"Base"_s;
        QTest::newRow("user and database") << u"médecin"_s << u"Cabinet été"_s;
    }

    // The server is set up with the same names that params then hands to the client, so a name
    // damaged on the way would make the login fail.
    void nonAsciiNames()
    {
        QFETCH(QString, user);
        QFETCH(QString, database);
        TdsStandIn::Options options;
        options.user = user;
        options.database = database;
        startServer(options);
        QMap<QString, QString> given = params();
        try {
            const std::unique_ptr<Connection> connection =
                OpenOdbcConnection(OdbcStandIn::freeTdsDriver(), given);
            std::unique_ptr<ResultSet> rows = connection->execute(VersionQuery, {});
            QCOMPARE(column(*rows), QStringList{u"450"_s});
            // The stored name is ÉTÉ.DOC: été.doc differs from it by case only and is found,
            // ete.doc lacks the accents and is not.
            QVERIFY(connection->locate(u"Letters"_s, u"FileName"_s, u"été.doc"_s, true));
            QVERIFY(!connection->locate(u"Letters"_s, u"FileName"_s, u"ete.doc"_s, true));
        } catch (const EDatabaseError &error) {
            QFAIL(qPrintable(error.message()));
        }
    }

    // A server message that quotes the password shows it masked, however
    // short it is and in whatever letter case.
    void passwordMaskedInServerMessages_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("as typed") << Password << Password;
        QTest::newRow("upper case") << Password << Password.toUpper();
        QTest::newRow("short") << u"é7"_s << u"é7"_s;
        // Each é is two bytes in UTF-8, C3 A9, which read as Latin-1 become "Ã©". The masking has
        // to know this form too, since it does not contain the password as typed.
        QTest::newRow("as UTF-8 read as Latin-1")
            << Password << QString::fromLatin1(Password.toUtf8());
    }

    void passwordMaskedInServerMessages()
    {
        QFETCH(QString, password);
        QFETCH(QString, quoted);
        TdsStandIn::Options options;
        options.password = password;
        // The login itself succeeds; the error answers the first request after it, so the message
        // travels the path of ordinary server errors.
        options.errorAt = {1};
        options.errorNumber = 50000;
        options.errorMessage = u"Refus du réglage pour le mot de passe %1 (fin)"_s.arg(quoted);
        startServer(options);
        const QString message = databaseError([&] { open(); });
        // The mask is four stars whatever the password's length, "é7" included, and "(fin)" must
        // survive behind it. This is also the check that catches the Latin-1 row, where a search
        // for the password as typed would find nothing.
        QVERIFY2(message.contains(u"Refus du réglage pour le mot de passe **** (fin)"_s),
                 qPrintable(message));
        QVERIFY(!message.contains(password, Qt::CaseInsensitive));
    }

    // A missing table is reported in the same words by a direct check and by a lookup, and a
    // missing field is told apart from it. None of these errors ends the connection, as the last
    // lookup shows.
    void missingTableAndField()
    {
        startServer();
        const std::unique_ptr<Connection> connection = open();
        QString message = databaseError([&] { connection->checkTable(u"Absente"_s); });
        QVERIFY2(message.startsWith(u"Table introuvable : Absente\n"_s), qPrintable(message));
        message = databaseError(
            [&] { connection->locate(u"Absente"_s, u"FileName"_s, u"L1.doc"_s, true); });
        QVERIFY2(message.startsWith(u"Table introuvable : Absente\n"_s), qPrintable(message));
        message = databaseError(
            [&] { connection->locate(u"Letters"_s, u"Absent"_s, u"L1.doc"_s, true); });
        QVERIFY2(message.startsWith(u"Champ introuvable : Absent\n"_s), qPrintable(message));
        QVERIFY(connection->locate(u"Letters"_s, u"FileName"_s, u"l1.DOC"_s, true));
        QVERIFY(!connection->connectionLost());
    }

    // Which of a batch's names a row names now, asked in one statement: the
    // names are compared as values, never as patterns or SQL text, letter
    // case aside, accents heeded, by the file-name part after any of the
    // three separators (images) or by the whole value (letters).
    void referencedNames_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("wholeValue");
        QTest::addColumn<bool>("referenced");
        QTest::newRow("backslash")
            << u"C:\\Base\\Images\\Scan 01.JPG"_s << u"scan 01.jpg"_s << false << true;
        QTest::newRow("slash") << u"//serveur/docs/IMG_7.png"_s << u"img_7.PNG"_s << false << true;
        QTest::newRow("colon") << u"D:Radio.tif"_s << u"RADIO.TIF"_s << false << true;
        // The last separator of the three kinds decides, here the backslash before d.jpg; the
        // earlier slash and colon only divide folders.
        QTest::newRow("last separator counts")
            << u"C:\\a/b:c\\d.jpg"_s << u"d.jpg"_s << false << true;
        QTest::newRow("folder part is no name")
            << u"C:\\img.jpg\\autre.jpg"_s << u"img.jpg"_s << false << false;
        QTest::newRow("no separator") << u"Nu.jpg"_s << u"nu.JPG"_s << false << true;
        // Taken as LIKE patterns, 100%.jpg would match 1000.jpg, A_B.jpg would match AxB.jpg and
        // [ab].jpg would match a.jpg. Compared as values, none of them does.
        QTest::newRow("percent is a letter")
            << u"C:\\100%.jpg"_s << u"1000.jpg"_s << false << false;
        QTest::newRow("percent matches itself")
            << u"C:\\100%.jpg"_s << u"100%.JPG"_s << false << true;
        QTest::newRow("underscore is a letter") << u"A_B.jpg"_s << u"AxB.jpg"_s << false << false;
        QTest::newRow("bracket is a letter") << u"[ab].jpg"_s << u"a.jpg"_s << false << false;
        QTest::newRow("bracket matches itself")
            << u"x:\\[ab].jpg"_s << u"[AB].jpg"_s << false << true;
        QTest::newRow("quote") << u"C:\\l'été.jpg"_s << u"L'ÉTÉ.JPG"_s << false << true;
        // Pasted into the statement, this name would close the string and add a condition that is
        // true for every row; as a value it simply matches nothing.
        QTest::newRow("quote closes nothing")
            << u"C:\\x.jpg"_s << u"x.jpg') OR ('a'='a"_s << false << false;
        QTest::newRow("accents heeded") << u"C:\\Été.jpg"_s << u"ete.jpg"_s << false << false;
        QTest::newRow("letter, whole value")
            << u"Dossier\\L99.doc"_s << u"dossier\\l99.DOC"_s << true << true;
        QTest::newRow("letter, file-name part is not enough")
            << u"Dossier\\L99.doc"_s << u"L99.doc"_s << true << false;
    }

    void referencedNames()
    {
        QFETCH(QString, row);
        QFETCH(QString, name);
        QFETCH(bool, wholeValue);
        QFETCH(bool, referenced);
        startServer();
        const QString table = wholeValue ? u"Letters"_s : u"Images"_s;
        // The row is written straight into the server's database file, and an empty string means
        // success.
        QCOMPARE(TdsStandIn::runSqlite(m_server->sqliteFile(),
                                       u"INSERT INTO %1 (FileName) VALUES (?)"_s.arg(table), {row}),
                 QString());
        const std::unique_ptr<Connection> connection = open();
        const int before = m_server->count();
        // The batch's other names are named by the table's other rows, or by none.
        const QStringList names = {u"IMG_0001.jpg"_s, name, u"absent.jpg"_s, u"L3.doc"_s};
        const std::optional<QList<bool>> answer = connection->referencedNames(
            table, u"FileName"_s, names,
            wholeValue ? NameMatch::WholeValue : NameMatch::FileNamePart);
        QVERIFY(answer);
        QCOMPARE(m_server->count(), before + 1);
        // Answers come in the order of the names. In Images the stored path ending in IMG_0001.JPG
        // makes the first true and L3.doc is unknown; in Letters it is the other way round.
        QCOMPARE(*answer, (QList<bool>{!wholeValue, referenced, false, wholeValue}));
    }

    // More names than one statement may carry parameters: a few statements,
    // each answering for its own names.
    void referencedNamesBeyondTheParameterLimit()
    {
        startServer();
        QStringList rows;
        QStringList names;
        QList<bool> expected;
        for (int i = 0; i < 4500; ++i) {
            names.append(u"Doc%1.PDF"_s.arg(i));
            // Every seventh name gets a row, starting with 3: doc3, doc10, up to doc4497, 643 in
            // all. A slip in order or offset between the statements would therefore move the
            // answers away from this list.
            expected.append(i % 7 == 3);
            if (i % 7 == 3)
                rows.append(u"C:\\Docs\\doc%1.pdf"_s.arg(i));
        }
        for (const QString &value : std::as_const(rows))
            QCOMPARE(TdsStandIn::runSqlite(m_server->sqliteFile(),
                                           u"INSERT INTO Images (FileName) VALUES (?)"_s, {value}),
                     QString());
        const std::unique_ptr<Connection> connection = open();
        const int before = m_server->count();
        std::optional<QList<bool>> answer;
        try {
            answer = connection->referencedNames(u"Images"_s, u"FileName"_s, names,
                                                 NameMatch::FileNamePart);
        } catch (const EDatabaseError &error) {
            QFAIL(qPrintable(error.message()));
        }
        QVERIFY(answer);
        QCOMPARE(*answer, expected);
        // SQL Server takes at most 2100 parameters in a request. Two requests would cover 4200
        // names at best, so 4500 need three.
        QCOMPARE(m_server->count(), before + 3);
        const QString message = databaseError([&] {
            connection->referencedNames(u"Images"_s, u"Absent"_s, names, NameMatch::FileNamePart);
        });
        QVERIFY2(message.startsWith(u"Champ introuvable : Absent\n"_s), qPrintable(message));
    }

    // Request 3 is the first after the login's two (the setting and its check).
    void connectionDropped_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<int>("afterRows");
        QTest::newRow("column read, before any row") << u"scan"_s << -1;
        QTest::newRow("column read, after some rows") << u"scan"_s << 5;
        QTest::newRow("table check") << u"check"_s << -1;
        QTest::newRow("lookup") << u"locate"_s << -1;
        QTest::newRow("query with parameter") << u"query"_s << -1;
    }

    // Whichever operation meets the drop, the error must speak of the lost connection and not of a
    // missing table or field, which would send the user after the wrong cause.
    void connectionDropped()
    {
        QFETCH(QString, stage);
        QFETCH(int, afterRows);
        TdsStandIn::Options options;
        options.dropAt = {3};
        options.dropAfterRows = afterRows;
        startServer(options);
        const std::unique_ptr<Connection> connection = open();
        QVERIFY(!connection->connectionLost());
        // Kept as a function because it runs twice: first into the drop, then on the connection
        // already known to be lost.
        const auto act = [&] {
            if (stage == u"scan"_s) {
                QStringList seen;
                connection->scanColumn(
                    u"Letters"_s, u"FileName"_s, [&](const QString &value) { seen.append(value); },
                    [&] { seen.clear(); });
            } else if (stage == u"check"_s) {
                connection->checkTable(u"Letters"_s);
            } else if (stage == u"locate"_s) {
                connection->locate(u"Letters"_s, u"FileName"_s, u"L1.doc"_s, true);
            } else {
                std::unique_ptr<ResultSet> rows =
                    connection->execute(u"Select * from Images where FileName like :filename"_s,
                                        {{u"filename"_s, u"%b.png"_s}});
                // The loss may show only while rows are fetched, so the result is read to its end.
                column(*rows);
            }
        };
        const QString message = databaseError(act);
        QVERIFY2(message.startsWith(Lost + u'\n'), qPrintable(message));
        QVERIFY(!message.contains(u"introuvable"_s));
        QVERIFY(connection->connectionLost());
        // Nothing more is answered on this connection, and it says why.
        QVERIFY(databaseError(act).startsWith(Lost + u'\n'));
    }

    void errorTokenMidResult_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<int>("afterRows");
        QTest::newRow("column read, after some rows") << u"scan"_s << 5;
        // Zero puts the error before the first row, whereas 5 lets some of the 21 names through
        // first.
        QTest::newRow("column read, at once") << u"scan"_s << 0;
        QTest::newRow("lookup") << u"locate"_s << 0;
        QTest::newRow("table check") << u"check"_s << 0;
    }

    // A deadlock reads as the server words it, the rows before it are not
    // taken for the whole column, and the connection serves on.
    void errorTokenMidResult()
    {
        QFETCH(QString, stage);
        QFETCH(int, afterRows);
        TdsStandIn::Options options;
        // Only request 3 fails, so the lookup at the end of the test gets a normal answer.
        options.errorAt = {3};
        options.errorAfterRows = afterRows;
        startServer(options);
        const std::unique_ptr<Connection> connection = open();
        QStringList seen;
        const QString message = databaseError([&] {
            if (stage == u"scan"_s) {
                connection->scanColumn(
                    u"Letters"_s, u"FileName"_s, [&](const QString &value) { seen.append(value); },
                    [&] { seen.clear(); });
            } else if (stage == u"check"_s) {
                connection->checkTable(u"Letters"_s);
            } else {
                connection->locate(u"Letters"_s, u"FileName"_s, u"L1.doc"_s, true);
            }
        });
        QVERIFY2(message.contains(Deadlock), qPrintable(message));
        QVERIFY2(!message.contains(u"introuvable"_s), qPrintable(message));
        QVERIFY2(!message.startsWith(Lost), qPrintable(message));
        // At most the rows sent before the error may have been kept: five for the first case, none
        // for the others. The lookup and the table check never add to the list.
        QVERIFY(seen.size() <= afterRows);
        QVERIFY(!connection->connectionLost());
        QVERIFY(connection->locate(u"Letters"_s, u"FileName"_s, u"L1.doc"_s, true));
    }

    // A server that stops answering holds the caller for the query timeout
    // of the engine store, not longer, even when it ignores the cancel too
    // (the driver alone would wait as long again for its answer).
    void stallPastTheTimeout_data()
    {
        QTest::addColumn<bool>("hang");
        QTest::newRow("cancel acknowledged") << false;
        QTest::newRow("cancel ignored too") << true;
    }

    void stallPastTheTimeout()
    {
        QFETCH(bool, hang);
        // Written before the connection is opened, since OpenConnection takes the driver's
        // settings from this file.
        writeEngineStore("QUERY TIMEOUT=3\n");
        TdsStandIn::Options options;
        options.stallAt = {3};
        options.hang = hang;
        startServer(options);
        Session session;
        QMap<QString, QString> given = params();
        // The 10 seconds that params would pass are taken out, so the 3 of the settings file
        // apply.
        given.remove(u"QUERY TIMEOUT"_s);
        std::unique_ptr<Connection> connection;
        try {
            connection = OpenConnection(session, u"MSSQL"_s, given);
        } catch (const EDatabaseError &error) {
            QFAIL(qPrintable(error.message()));
        }
        // Started after the login, so only the stalled request is timed.
        QElapsedTimer clock;
        clock.start();
        const QString message = databaseError([&] {
            std::unique_ptr<ResultSet> rows = connection->execute(VersionQuery, {});
            column(*rows);
        });
        const qint64 elapsed = clock.elapsed();
        // Put back before the checks, because a failing check leaves the test at once and the 3
        // seconds would stay in force for later ones.
        writeEngineStore({});
        const QString said = u"Le serveur de base de données n'a pas répondu en 3 s."_s;
        QVERIFY2(message.startsWith(said + u"\n"_s), qPrintable(message));
        // The lower bound allows 100 ms of timer slack. The upper one lies below 6 seconds, the
        // time it would take if the driver waited another 3 for its cancel.
        QVERIFY2(elapsed >= 2900 && elapsed < 5000, qPrintable(QString::number(elapsed)));
        // The link is given up: a further request would wait as long again.
        QVERIFY(connection->connectionLost());
        clock.restart();
        // The second request must repeat the very same message without waiting for the server
        // again.
        QCOMPARE(databaseError([&] { connection->execute(VersionQuery, {}); }), message);
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    }

    // A server that takes the connection but never answers the login.
    void loginTimeout()
    {
        // Listening is enough: the system completes the connection, nobody reads.
        const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        QVERIFY(silent >= 0);
        // Port 0 from the zeroed address lets the system choose a free one; getsockname then reads
        // it back in network byte order, hence ntohs below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(::bind(silent, reinterpret_cast<sockaddr *>(&address), length) == 0);
        QVERIFY(::listen(silent, 4) == 0);
        QVERIFY(::getsockname(silent, reinterpret_cast<sockaddr *>(&address), &length) == 0);
        const auto closer = qScopeGuard([silent] { ::close(silent); });
        QMap<QString, QString> given = {
            {u"SERVER NAME"_s, u"127.0.0.1,%1"_s.arg(ntohs(address.sin_port))},
            {u"DATABASE NAME"_s, u"Base"_s},
            {u"USER NAME"_s, u"sa"_s},
            {u"PASSWORD"_s, Password},
            {u"CONNECT TIMEOUT"_s, u"2"_s}};
        QElapsedTimer clock;
        clock.start();
        const QString message =
            databaseError([&] { OpenOdbcConnection(OdbcStandIn::freeTdsDriver(), given); });
        const qint64 elapsed = clock.elapsed();
        // A loose limit for slow machines; the message checked next must still name the 2 seconds
        // asked for.
        QVERIFY2(elapsed < 15000, qPrintable(QString::number(elapsed)));
        QVERIFY2(message.startsWith(u"Le serveur de base de données n'a pas répondu à la "
                                    u"connexion dans le délai imparti (2 s).\n"_s),
                 qPrintable(message));
        QVERIFY(!message.contains(Password));

        // One attempt, at the version asked for: no retry at an older
        // protocol whose login would carry the password in clear.
        QByteArray received;
        // The kernel keeps connections and their bytes queued, so they can be examined after the
        // client has given up.
        int connections = 0;
        for (;;) {
            // The listening socket does not block, so an empty queue gives a negative result and
            // ends the loop instead of hanging the test.
            const int peer = ::accept4(silent, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (peer < 0)
                break;
            ++connections;
            char buffer[4096];
            ssize_t got = 0;
            while ((got = ::read(peer, buffer, sizeof buffer)) > 0)
                received.append(buffer, got);
            ::close(peer);
        }
        QCOMPARE(connections, 1);
        // Without any bytes the two searches below would pass while proving nothing.
        QVERIFY(!received.isEmpty());
        QVERIFY(!received.contains(Password.toUtf8()));
        // Looks for the password as raw UTF-16, two bytes per unit, 32 bytes for its 16
        // characters, as well as the UTF-8 form above.
        QVERIFY(!received.contains(
            QByteArray(reinterpret_cast<const char *>(Password.utf16()), Password.size() * 2)));
    }
};

QTEST_GUILESS_MAIN(TestOdbcSqlServer)
#include "tst_odbcsqlserver.moc"
