// The TDS stand-in driven through the real FreeTDS ODBC driver with plain,
// wide ODBC calls: what it accepts and refuses, the session rules it keeps,
// and its test switches.

#include "fixtures/TdsStandIn.h"
#include "fixtures/TestFolders.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <vector>

namespace {

// The pointer aims into the string's own buffer, so the QString must outlive the ODBC call and
// stay unchanged during it. Qt ends that buffer with a zero, which is what lets callers pass
// SQL_NTS as the length.
const SQLWCHAR *wide(const QString &text)
{
    return reinterpret_cast<const SQLWCHAR *>(text.utf16());
}

// One ODBC connection and its current statement, errors kept as text.
class OdbcClient {
public:
    OdbcClient()
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        // The ODBC version has to be declared before a connection handle is allocated from the
        // environment; the driver manager refuses the allocation otherwise.
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
    }
    // Handles go in reverse order of creation: the statement, then the connection, then the
    // environment. A connection handle can't be freed while still connected, hence the disconnect
    // in between, which is made only if connect() succeeded.
    ~OdbcClient()
    {
        freeStatement();
        if (m_connected)
            SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    // Each object owns its raw handles, so a copy would free them a second time. The statement
    // also holds addresses of members of this very object.
    OdbcClient(const OdbcClient &) = delete;
    OdbcClient &operator=(const OdbcClient &) = delete;

    bool connect(const QString &connectionString)
    {
        // A login timeout counts only if set before connecting. It keeps a server that never
        // answers from blocking a test for more than about ten seconds.
        SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(10), 0);
        SQLWCHAR out[1024];
        SQLSMALLINT outLength = 0;
        const QString text = connectionString;
        const SQLRETURN rc = SQLDriverConnectW(m_dbc, nullptr, const_cast<SQLWCHAR *>(wide(text)),
                                               SQL_NTS, out, 1024, &outLength, SQL_DRIVER_NOPROMPT);
        m_connected = SQL_SUCCEEDED(rc);
        // No statement exists yet, so the messages are read straight from the connection handle
        // instead of through check(). A successful login clears the text of an earlier failure.
        m_error = m_connected ? QString() : diagnostics(SQL_HANDLE_DBC, m_dbc);
        return m_connected;
    }

    // Takes effect from the next statement on, because newStatement() copies the value to each
    // handle it allocates. With 0, the driver's own default stays in force.
    void setQueryTimeout(int seconds) { m_queryTimeout = seconds; }

    // Any open statement is freed first, so no half-read result is pending when the mode changes.
    // Once autocommit is off, the first statement opens a transaction implicitly and
    // endTransaction() closes it.
    bool setAutoCommit(bool on)
    {
        freeStatement();
        m_error.clear();
        const SQLRETURN rc = SQLSetConnectAttr(
            m_dbc, SQL_ATTR_AUTOCOMMIT,
            reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
        if (!SQL_SUCCEEDED(rc))
            m_error = diagnostics(SQL_HANDLE_DBC, m_dbc);
        return SQL_SUCCEEDED(rc);
    }

    // Commits when true, rolls back when false. The current statement goes first, unread rows
    // included, so results must be fetched before this call. The connection stays in manual mode,
    // and later work belongs to a new transaction.
    bool endTransaction(bool commit)
    {
        freeStatement();
        m_error.clear();
        const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
        if (!SQL_SUCCEEDED(rc))
            m_error = diagnostics(SQL_HANDLE_DBC, m_dbc);
        return SQL_SUCCEEDED(rc);
    }

    // A direct statement: a plain batch without parameters, sp_executesql with them.
    bool execDirect(const QString &sql, const QStringList &parameters = {})
    {
        // Parameters have to be bound before the call, since SQLExecDirectW reads them while it
        // runs. A failure in either step stops here and leaves its message in error().
        if (!newStatement() || !bind(parameters))
            return false;
        return succeeded(SQLExecDirectW(m_stmt, const_cast<SQLWCHAR *>(wide(sql)), SQL_NTS));
    }

    // The prepared text stays with m_stmt until the next call that replaces or frees the
    // statement, so execute() can follow several times, but not after execDirect() or rowsOf().
    bool prepare(const QString &sql)
    {
        return newStatement() &&
               check(SQLPrepareW(m_stmt, const_cast<SQLWCHAR *>(wide(sql)), SQL_NTS));
    }

    // Runs the prepared statement again, its earlier result closed.
    bool execute(const QStringList &parameters = {})
    {
        // No new statement is made here, so the old error has to be cleared by hand. fetchAll()
        // takes a leftover message for a failure of its own.
        m_error.clear();
        // Executing again with a cursor still open is an ODBC sequence error. Closing drops the
        // unread rows but keeps the prepared text.
        SQLFreeStmt(m_stmt, SQL_CLOSE);
        // Drops the old parameter addresses before bind() empties the vectors they point into.
        SQLFreeStmt(m_stmt, SQL_RESET_PARAMS);
        return bind(parameters) && succeeded(SQLExecute(m_stmt));
    }

    // A direct statement with one INT parameter.
    bool execDirect(const QString &sql, int parameter)
    {
        if (!newStatement())
            return false;
        // ODBC stores the address given to SQLBindParameter and reads the value at execution. A
        // member keeps that address valid for as long as the statement does.
        m_integer = parameter;
        if (!check(SQLBindParameter(m_stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                    &m_integer, 0, nullptr)))
            return false;
        return succeeded(SQLExecDirectW(m_stmt, const_cast<SQLWCHAR *>(wide(sql)), SQL_NTS));
    }

    // A prepared statement, run once.
    bool prepareAndExecute(const QString &sql, const QStringList &parameters = {})
    {
        return prepare(sql) && execute(parameters);
    }

    // Fetches count rows of the current result, leaving the rest unread.
    bool fetchSome(int count)
    {
        // Running out of rows counts as a failure here: SQL_NO_DATA isn't a success code, so
        // check() rejects it. Asking for 10 rows of a result with 5 returns false at the sixth
        // fetch.
        for (int i = 0; i < count; ++i) {
            if (!check(SQLFetch(m_stmt)))
                return false;
        }
        return true;
    }

    // Ends the current result without reading the rest of it. The statement handle and any
    // prepared text stay usable.
    bool closeCursor() { return check(SQLFreeStmt(m_stmt, SQL_CLOSE)); }

    SQLSMALLINT columnCount()
    {
        // The -1 remains when the call fails, so a failure can't be mistaken for a statement
        // without columns, which gives 0.
        SQLSMALLINT columns = -1;
        check(SQLNumResultCols(m_stmt, &columns));
        return columns;
    }

    // The rows of the first result that has columns, read to the end; a
    // column's NULL is a null QString. False when a fetch fails.
    bool fetchAll(QList<QStringList> &rows)
    {
        SQLSMALLINT columns = 0;
        // A SET or a plain row count yields a result with no columns, and the loop steps over
        // those. If the results run out before one has columns, that is a success, with rows left
        // as they were.
        while (check(SQLNumResultCols(m_stmt, &columns)) && columns == 0) {
            const SQLRETURN rc = SQLMoreResults(m_stmt);
            if (rc == SQL_NO_DATA)
                return true;
            if (!check(rc))
                return false;
        }
        // The loop above ends either on a result with columns or on a failed check(), and only
        // m_error tells the two apart. This works because newStatement() and execute() empty it
        // beforehand; check() doesn't clear it on success.
        if (!m_error.isEmpty())
            return false;
        for (;;) {
            // Rows are appended one at a time, so those read before a failure stay in the caller's
            // list. The drop and error tests count them. Callers that reuse a list must clear it
            // first.
            const SQLRETURN rc = SQLFetch(m_stmt);
            if (rc == SQL_NO_DATA)
                return true;
            if (!check(rc))
                return false;
            QStringList row;
            for (SQLUSMALLINT column = 1; column <= columns; ++column) {
                SQLWCHAR buffer[4096];
                SQLLEN indicator = 0;
                if (!check(
                        SQLGetData(m_stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator)))
                    return false;
                // The indicator gives the length in bytes, while fromUtf16 wants 16-bit units:
                // "42" arrives as 4 bytes and becomes 2 units. For a NULL the indicator holds a
                // negative marker instead, which must be tested before it is used as a length.
                row.append(indicator == SQL_NULL_DATA
                               ? QString()
                               : QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer),
                                                    qsizetype(indicator / sizeof(SQLWCHAR))));
            }
            rows.append(row);
        }
    }

    // Runs a direct statement and returns its rows; QSKIP-free helper for the
    // common case, an error leaves rows empty and error() set.
    QList<QStringList> rowsOf(const QString &sql, const QStringList &parameters = {})
    {
        // An empty list can mean no rows or an error, so a test that expects no rows has to look
        // at error() as well. Rows read before a failed fetch are thrown away here, unlike in
        // fetchAll().
        QList<QStringList> rows;
        if (!execDirect(sql, parameters) || !fetchAll(rows))
            return {};
        return rows;
    }

    // Works on a statement that has been executed or only prepared. The result code isn't looked
    // at: if the description fails, type keeps its initial 0, which equals neither of the types
    // the tests compare with.
    SQLSMALLINT columnType(SQLUSMALLINT column)
    {
        SQLWCHAR name[256];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeColW(m_stmt, column, name, 256, &nameLength, &type, &size, &digits, &nullable);
        return type;
    }

    // Holds the last failure until the next statement, transaction or connect call resets it. A
    // successful fetch or description doesn't erase it.
    QString error() const { return m_error; }

private:
    // The common start of the direct and prepared calls: it drops the previous statement with its
    // bound values, empties the error text and allocates a fresh handle. If the allocation fails,
    // m_stmt is null and check() falls back on the connection's messages.
    bool newStatement()
    {
        freeStatement();
        m_error.clear();
        if (!check(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt)))
            return false;
        // The timeout is an attribute of the statement, not of the connection, so each new handle
        // needs it again. ODBC carries the number, in seconds, in the pointer argument itself.
        if (m_queryTimeout > 0)
            SQLSetStmtAttr(m_stmt, SQL_ATTR_QUERY_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_queryTimeout)), 0);
        return true;
    }

    // The handle is freed before the vectors are emptied, because the driver still holds their
    // addresses until then. Setting m_stmt to null lets this run repeatedly, from newStatement()
    // and the destructor alike.
    void freeStatement()
    {
        if (m_stmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
        m_stmt = SQL_NULL_HSTMT;
        m_parameters.clear();
        m_indicators.clear();
    }

    // Two passes on purpose. Strings are stored first and their addresses taken afterwards:
    // growing the vector moves its elements, and a short string keeps its text inside the element,
    // so an address taken during the first loop could go stale.
    bool bind(const QStringList &parameters)
    {
        m_parameters.clear();
        for (const QString &parameter : parameters)
            m_parameters.push_back(parameter.toStdU16String());
        m_indicators.assign(parameters.size(), 0);
        for (qsizetype i = 0; i < parameters.size(); ++i) {
            // Lengths are in bytes: "data%" has 5 units and gives 10. An empty string gives 0,
            // which is an empty value and not NULL; this helper has no way to send NULL.
            m_indicators[i] = SQLLEN(m_parameters[i].size() * sizeof(SQLWCHAR));
            if (!check(SQLBindParameter(m_stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                                        SQL_WVARCHAR, 255, 0, m_parameters[i].data(),
                                        SQLLEN(m_indicators[i]), &m_indicators[i])))
                return false;
        }
        return true;
    }

    // A statement that returns no rows nor count (a SET) ends in SQL_NO_DATA.
    bool succeeded(SQLRETURN rc) { return rc == SQL_NO_DATA || check(rc); }

    // Turns a result code into true or false and keeps the messages on failure. They must be read
    // at once, since the next call on the same handle discards them. SQL_NO_DATA counts as a
    // failure, so callers for whom it is normal test for it first.
    bool check(SQLRETURN rc)
    {
        if (SQL_SUCCEEDED(rc))
            return true;
        // The statement's messages come first as the most specific, then the connection's. If both
        // are empty, the bare result code is kept, so that a failure never leaves error() empty.
        m_error = diagnostics(SQL_HANDLE_STMT, m_stmt);
        if (m_error.isEmpty())
            m_error = diagnostics(SQL_HANDLE_DBC, m_dbc);
        if (m_error.isEmpty())
            m_error = QStringLiteral("ODBC call failed (%1)").arg(rc);
        return false;
    }

    // Collects the messages of one handle, a line each, in the form "HYT00: text". The SQLSTATE
    // comes first, and tests rely on that when they check how error() starts.
    static QString diagnostics(SQLSMALLINT type, SQLHANDLE handle)
    {
        QStringList lines;
        // Diagnostic records are numbered from 1, and the driver manager answers with a
        // non-success code past the last one. That ends the loop, and so does an invalid or null
        // handle, which gives an empty text.
        for (SQLSMALLINT record = 1;; ++record) {
            // Five characters of SQLSTATE and the closing zero.
            SQLWCHAR state[6];
            SQLWCHAR message[1024];
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            if (!SQL_SUCCEEDED(
                    SQLGetDiagRecW(type, handle, record, state, &native, message, 1024, &length)))
                break;
            lines.append(QString::fromUtf16(reinterpret_cast<const char16_t *>(state), 5) +
                         QStringLiteral(": ") +
                         QString::fromUtf16(reinterpret_cast<const char16_t *>(message), length));
        }
        return lines.join(QLatin1Char('\n'));
    }

    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    bool m_connected = false;
    QString m_error;
    int m_queryTimeout = 0;
    // The text of the bound parameters, as UTF-16. The driver holds pointers into these strings
    // and into m_indicators, so neither vector may change between bind() and the end of the
    // execution.
    std::vector<std::u16string> m_parameters;
    std::vector<SQLLEN> m_indicators;
    SQLINTEGER m_integer = 0;
};

// VERSION names both the table and its column. The value stands in single quotes, so this query
// means the same whatever QUOTED_IDENTIFIER is, which makes it the usual probe for a session that
// still works.
const QString VersionQuery =
    QStringLiteral("SELECT VERSION FROM VERSION WHERE MODULE = 'DATABASE'");
// The same query with the value in double quotes. With QUOTED_IDENTIFIER on, "DATABASE" is a
// column name and the query fails; with it off, it is a string and the query returns 42.
const QString QuotedVersionQuery =
    QStringLiteral(R"(SELECT VERSION FROM VERSION WHERE MODULE = "DATABASE")");
// Asks the session for its own setting: "1" for on, "0" for off.
const QString QuotedIdentifierQuery = QStringLiteral("SELECT SESSIONPROPERTY('QUOTED_IDENTIFIER')");

// Builds the expected result of a one-column query, one row per value: {"1.jpg", "2.jpg"} becomes
// {{"1.jpg"}, {"2.jpg"}}.
QList<QStringList> column(const QStringList &values)
{
    QList<QStringList> rows;
    for (const QString &value : values)
        rows.append(QStringList{value});
    return rows;
}

} // namespace

// Qt Test runs initTestCase() once, then init() and cleanup() around each test and each data row.
// So every case gets its own folder, database file and server object, and request numbers start
// afresh. Tests start the server themselves, because some need options and others first add rows
// to the file.
class TestTdsStandIn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void loginAndTypedColumns();
    void serverNamedWithItsPort();
    void connectionsSideBySide();
    void loginRefused_data();
    void loginRefused();
    void nonAsciiCredentials();
    void quotedIdentifierOnAfterOdbcLogin();
    void setInsideCallIsUndoneAfterIt();
    void setInBatchLastsForSession();
    void likeIgnoresCaseNotAccents_data();
    void likeIgnoresCaseNotAccents();
    void nullsAndRowsAddedWhileRunning();
    void errorsAsSqlServerWordsThem_data();
    void errorsAsSqlServerWordsThem();
    void dropBeforeAnswer();
    void dropMidResult();
    void errorTokenMidResult();
    void stalledRequestTimesOutAndIsCancelled();
    void cancelledMidResult();
    void hungServerIgnoresCancel();
    void describedBeforeExecution();
    void transactionsCommitAndRollBack();
    void stopLeavesNoServer();
    void serverExitsWhenItsParentGoes();

private:
    void startServer(const TdsStandIn::Options &options = {});

    // Lives for the whole run, unlike m_folder: the driver registration and the FreeTDS
    // configuration are shared by the tests.
    QTemporaryDir m_shared;
    PerTestFolder m_folder;
    std::unique_ptr<TdsStandIn> m_server;
};

// A failure here keeps Qt Test from running any of the test functions. Missing Python is reported
// as a failure and not as a skip, so the run can't pass without having tested anything.
void TestTdsStandIn::initTestCase()
{
    RegisterStandInDrivers(m_shared);
    const QString error = TdsStandIn::configureFreeTds(m_shared.path());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    if (TdsStandIn::python().isEmpty())
        QFAIL("python3 is not installed");
}

void TestTdsStandIn::init()
{
    m_folder.renew();
    // The folder must be renewed first, since the server object is built on its path. Nothing is
    // running yet after this; only the database file is written below.
    m_server = std::make_unique<TdsStandIn>(m_folder.path());
    // The tests' numbers rest on these rows: version 42, two names in Letters and five in Images.
    // Changing them changes, for instance, the 2 and 3 expected in the transaction test.
    const QString error = TdsStandIn::writeBase(
        m_server->sqliteFile(), 42, {QStringLiteral("a.doc"), QStringLiteral("b.doc")},
        {QStringLiteral("1.jpg"), QStringLiteral("2.jpg"), QStringLiteral("3.jpg"),
         QStringLiteral("4.jpg"), QStringLiteral("5.jpg")});
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// The server object goes before the folder that holds its database file. Qt Test calls this after
// a failed test as well.
void TestTdsStandIn::cleanup()
{
    m_server.reset();
    m_folder.drop();
}

void TestTdsStandIn::startServer(const TdsStandIn::Options &options)
{
    const QString error = m_server->start(options);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestTdsStandIn::loginAndTypedColumns()
{
    startServer();
    OdbcClient client;
    QVERIFY2(client.connect(m_server->connectionString()), qPrintable(client.error()));
    QCOMPARE(m_server->count(QStringLiteral("logins")), 1);

    QVERIFY2(client.execDirect(QStringLiteral("SELECT VERSION, MODULE FROM VERSION")),
             qPrintable(client.error()));
    QCOMPARE(client.columnType(1), SQLSMALLINT(SQL_INTEGER));
    QCOMPARE(client.columnType(2), SQLSMALLINT(SQL_WVARCHAR));
    QList<QStringList> rows;
    QVERIFY2(client.fetchAll(rows), qPrintable(client.error()));
    QCOMPARE(rows,
             QList<QStringList>{(QStringList{QStringLiteral("42"), QStringLiteral("DATABASE")})});
    // Exactly one batch: the statement without parameters went as a batch, and connecting added
    // none to the count.
    QCOMPARE(m_server->count(QStringLiteral("batches")), 1);

    // An INT parameter, through sp_executesql.
    const QString byVersion = QStringLiteral("SELECT MODULE FROM VERSION WHERE VERSION = ?");
    for (const int version : {42, 41}) {
        // fetchAll() appends, so without this the row found for 42 would still be there when 41,
        // which matches nothing, is checked.
        rows.clear();
        QVERIFY2(client.execDirect(byVersion, version) && client.fetchAll(rows),
                 qPrintable(client.error()));
        QCOMPARE(rows, version == 42 ? column({QStringLiteral("DATABASE")}) : QList<QStringList>{});
    }
    QCOMPARE(m_server->count(QStringLiteral("rpcs")), 2);
}

void TestTdsStandIn::serverNamedWithItsPort()
{
    startServer();
    // "host,port" as a base's marker gives it; the TDS version comes from freetds.conf.
    const QMap<QString, QString> params = m_server->aliasParams();
    // Put together by hand instead of taken from connectionString(), to go through the server name
    // with its port. The braces let the driver name and the password contain characters that would
    // otherwise end the value.
    const QString connection =
        QStringLiteral("DRIVER={%1};SERVER=%2;DATABASE=%3;UID=%4;PWD={%5};ClientCharset=UTF-8;")
            .arg(params.value(QStringLiteral("ODBC DRIVER")),
                 params.value(QStringLiteral("SERVER NAME")),
                 params.value(QStringLiteral("DATABASE NAME")),
                 params.value(QStringLiteral("USER NAME")),
                 params.value(QStringLiteral("PASSWORD")));
    // Makes sure the test really uses the form with a comma and a port; a bare host name would
    // leave it proving nothing about that form.
    QVERIFY(connection.contains(QStringLiteral("SERVER=127.0.0.1,")));
    QVERIFY(
        m_server->aliasLines().contains(QStringLiteral("SERVER NAME=") + m_server->serverName()));
    OdbcClient client;
    QVERIFY2(client.connect(connection), qPrintable(client.error()));
    QCOMPARE(client.rowsOf(VersionQuery), column({QStringLiteral("42")}));
}

void TestTdsStandIn::connectionsSideBySide()
{
    startServer();
    std::vector<std::unique_ptr<OdbcClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<OdbcClient>());
        QVERIFY2(clients.back()->connect(m_server->connectionString()),
                 qPrintable(clients.back()->error()));
    }
    // A result left half-read on one connection holds up none of the others.
    QVERIFY2(clients[0]->execDirect(QStringLiteral("SELECT FileName FROM Images")),
             qPrintable(clients[0]->error()));
    // A SET on one session leaves the others as they were.
    QVERIFY(clients[1]->execDirect(QStringLiteral("SET QUOTED_IDENTIFIER OFF")));
    // The first client's result is still unread while these queries run. That it can then be read
    // to its fifth row shows that each connection is served on its own.
    QCOMPARE(clients[1]->rowsOf(QuotedIdentifierQuery), column({QStringLiteral("0")}));
    QCOMPARE(clients[2]->rowsOf(QuotedIdentifierQuery), column({QStringLiteral("1")}));
    QList<QStringList> rows;
    QVERIFY2(clients[0]->fetchAll(rows), qPrintable(clients[0]->error()));
    QCOMPARE(rows.size(), 5);
    QCOMPARE(m_server->count(QStringLiteral("logins")), 3);
}

void TestTdsStandIn::loginRefused_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QStringList>("messages");

    const QString refused = QStringLiteral("Login failed for user 'sa'.");
    // Differs from the accepted password only in the case of its first letter, so this row also
    // shows that passwords are compared with case.
    QTest::newRow("wrong password") << QStringLiteral("sa") << QStringLiteral("Secret")
                                    << QStringLiteral("Base") << QStringList{refused};
    QTest::newRow("unknown user") << QStringLiteral("bob") << QStringLiteral("secret")
                                  << QStringLiteral("Base")
                                  << QStringList{QStringLiteral("Login failed for user 'bob'.")};
    // A valid login to a missing database has to produce two messages, the reason and then the
    // general refusal, and the test looks for both.
    QTest::newRow("unknown database")
        << QStringLiteral("sa") << QStringLiteral("secret") << QStringLiteral("Nowhere")
        << QStringList{QStringLiteral("Cannot open database \"Nowhere\" requested by the login. "
                                      "The login failed."),
                       refused};
}

void TestTdsStandIn::loginRefused()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, database);
    QFETCH(QStringList, messages);

    startServer();
    OdbcClient client;
    QVERIFY(!client.connect(m_server->connectionString(user, password, database)));
    for (const QString &message : messages)
        QVERIFY2(client.error().contains(message), qPrintable(client.error()));
    // Leaves out the first letter so that one test covers both "secret" and "Secret": the password
    // must not turn up in the error text.
    QVERIFY2(!client.error().contains(QStringLiteral("ecret")), qPrintable(client.error()));
}

void TestTdsStandIn::nonAsciiCredentials()
{
    TdsStandIn::Options options;
    options.user = QStringLiteral("Hélène");
    options.password = QStringLiteral("Mot-de-passe-été");
    options.database = QStringLiteral("Base-été");
    startServer(options);

    OdbcClient client;
    QVERIFY2(client.connect(m_server->connectionString()), qPrintable(client.error()));
    // The server's answer brings back both names, so the accents are checked on the way in, at
    // login, and on the way out, in a result.
    QCOMPARE(client.rowsOf(QStringLiteral("SELECT DB_NAME(), SUSER_SNAME()")),
             QList<QStringList>{(QStringList{options.database, options.user})});

    // The accents count: the same password without them is refused.
    OdbcClient unaccented;
    QVERIFY(!unaccented.connect(m_server->connectionString(
        options.user, QStringLiteral("Mot-de-passe-ete"), options.database)));
    QVERIFY2(unaccented.error().contains(QStringLiteral("Login failed for user 'Hélène'.")),
             qPrintable(unaccented.error()));
}

void TestTdsStandIn::quotedIdentifierOnAfterOdbcLogin()
{
    startServer();
    OdbcClient client;
    QVERIFY2(client.connect(m_server->connectionString()), qPrintable(client.error()));
    QCOMPARE(client.rowsOf(QuotedIdentifierQuery), column({QStringLiteral("1")}));
    QVERIFY(!client.execDirect(QuotedVersionQuery));
    QVERIFY2(client.error().contains(QStringLiteral("Invalid column name 'DATABASE'.")),
             qPrintable(client.error()));
    // The failed query before it must not harm the session: the single-quoted form still answers
    // on the same connection.
    QCOMPARE(client.rowsOf(VersionQuery), column({QStringLiteral("42")}));
}

void TestTdsStandIn::setInsideCallIsUndoneAfterIt()
{
    startServer();
    OdbcClient client;
    QVERIFY2(client.connect(m_server->connectionString()), qPrintable(client.error()));

    // Inside the call the setting holds...
    const int rpcsBefore = m_server->count(QStringLiteral("rpcs"));
    QList<QStringList> rows;
    QVERIFY2(client.prepareAndExecute(QStringLiteral("SET QUOTED_IDENTIFIER OFF; ") +
                                      QuotedVersionQuery) &&
                 client.fetchAll(rows),
             qPrintable(client.error()));
    QCOMPARE(rows, column({QStringLiteral("42")}));
    QVERIFY(m_server->count(QStringLiteral("rpcs")) > rpcsBefore);

    // ...and is gone once it returned, for prepared and parameterised calls alike.
    QVERIFY2(client.prepareAndExecute(QStringLiteral("SET QUOTED_IDENTIFIER OFF")),
             qPrintable(client.error()));
    // The parameter's only job is to make the driver send sp_executesql instead of a plain batch.
    // Its result isn't read; the next statement discards it.
    QVERIFY2(client.execDirect(QStringLiteral("SET QUOTED_IDENTIFIER OFF; SELECT ?"),
                               {QStringLiteral("x")}),
             qPrintable(client.error()));
    // rowsOf() without parameters runs as a plain batch, so it sees the session's own setting, not
    // one made inside a call.
    QCOMPARE(client.rowsOf(QuotedIdentifierQuery), column({QStringLiteral("1")}));
    QVERIFY(!client.execDirect(QuotedVersionQuery));
    QVERIFY2(client.error().contains(QStringLiteral("Invalid column name 'DATABASE'.")),
             qPrintable(client.error()));
}

void TestTdsStandIn::setInBatchLastsForSession()
{
    startServer();
    OdbcClient client;
    QVERIFY2(client.connect(m_server->connectionString()), qPrintable(client.error()));
    const int batchesBefore = m_server->count(QStringLiteral("batches"));
    QVERIFY2(client.execDirect(QStringLiteral("SET QUOTED_IDENTIFIER OFF")),
             qPrintable(client.error()));
    QCOMPARE(m_server->count(QStringLiteral("batches")), batchesBefore + 1);

    QCOMPARE(client.rowsOf(QuotedIdentifierQuery), column({QStringLiteral("0")}));
    QList<QStringList> rows;
    // The other direction: a prepared call starts from the session's setting. With it off, the
    // double-quoted value is a string inside the call too, and 42 comes back.
    QVERIFY2(client.prepareAndExecute(QuotedVersionQuery) && client.fetchAll(rows),
             qPrintable(client.error()));
    QCOMPARE(rows, column({QStringLiteral("42")}));
    // Read as SQL Server reads it: the comparison ignores case too.
    QCOMPARE(
        client.rowsOf(QStringLiteral(R"(SELECT VERSION FROM VERSION WHERE MODULE = "database")")),
        column({QStringLiteral("42")}));
}

void TestTdsStandIn::likeIgnoresCaseNotAccents_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");

    // É matches é and DOC matches doc, so two names fit. "lettre-ete.doc" doesn't, because e and é
    // stay different.
    QTest::newRow("case of accented letters")
        << QStringLiteral("%été.doc")
        << QStringList{QStringLiteral("LETTRE-ÉTÉ.doc"), QStringLiteral("Lettre-été.DOC")};
    QTest::newRow("accents count")
        << QStringLiteral("lettre-ete%") << QStringList{QStringLiteral("lettre-ete.doc")};
    // A bare underscore stands for any one character, so it takes both the real underscore and the
    // a of "xa1.doc". The next two rows show the ways to make it literal.
    QTest::newRow("underscore any")
        << QStringLiteral("x_1.doc")
        << QStringList{QStringLiteral("x_1.doc"), QStringLiteral("xa1.doc")};
    // The C++ literal holds a single backslash, the character that the query names in its ESCAPE
    // clause.
    QTest::newRow("escaped underscore")
        << QStringLiteral("x\\_1.doc") << QStringList{QStringLiteral("x_1.doc")};
    QTest::newRow("bracketed underscore")
        << QStringLiteral("x[_]1.doc") << QStringList{QStringLiteral("x_1.doc")};
    // "[[]" is a set holding only an opening bracket. The "b]" after it is plain text, as a
    // closing bracket has no meaning outside a set.
    QTest::newRow("bracketed bracket")
        << QStringLiteral("[[]b].doc") << QStringList{QStringLiteral("[b].doc")};
    QTest::newRow("bracketed percent")
        << QStringLiteral("c[%]d%") << QStringList{QStringLiteral("c%d.doc")};
    // x is in the set, A matches a, and 1 follows. "x_1.doc" fails at its second character, where
    // a is required.
    QTest::newRow("set of letters")
        << QStringLiteral("[wxy]A1%") << QStringList{QStringLiteral("xa1.doc")};
    // The names starting with l or L and with x are shut out, which also shows that sets ignore
    // case. "𝄞.jpg" and the numbered images pass the set but fail on the ending.
    QTest::newRow("negated set") << QStringLiteral("[^lx]%.DOC")
                                 << QStringList{QStringLiteral("[b].doc"),
                                                QStringLiteral("c%d.doc")};
    // Here "[b]" stands for the single letter b, so the pattern wants "b.doc". Images has no such
    // name, and "[b].doc" itself doesn't match.
    QTest::newRow("bracket alone is a set") << QStringLiteral("[b].doc") << QStringList{};
    // The clef lies outside the BMP and takes two UTF-16 units, so it needs two underscores.
    // "1.jpg" to "5.jpg" have one unit before the dot and must not match.
    QTest::newRow("beyond the BMP counts twice")
        << QStringLiteral("__.jpg") << QStringList{QStringLiteral("𝄞.jpg")};
}

void TestTdsStandIn::likeIgnoresCaseNotAccents()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);

    const QStringList names = {QStringLiteral("Lettre-été.DOC"), QStringLiteral("LETTRE-ÉTÉ.doc"),
                               QStringLiteral("lettre-ete.doc"), QStringLiteral("x_1.doc"),
                               QStringLiteral("xa1.doc"),        QStringLiteral("[b].doc"),
                               QStringLiteral("c%d.doc"),        QStringLiteral("𝄞.jpg")};
    for (const QString &name : names) {
        const QString error = TdsStandIn::runSqlite(
            m_server->sqliteFile(), QStringLiteral("INSERT INTO Images VALUES (?)"), {name});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    startServer();
    OdbcClient client;
    QVERIFY2(client.connect(m_server->connectionString()), qPrintable(client.error()));
    const QList<QStringList> rows = client.rowsOf(
        QStringLiteral(R"(SELECT FileName FROM Images WHERE FileName LIKE ? ESCAPE '\')"),
        {pattern});
    // rowsOf() gives an empty list on an error too. Without this check, the row that expects no
    // match would pass on a failed query.
    QVERIFY2(client.error().isEmpty(), qPrintable(client.error()));
    QStringList found;
    for (const QStringList &row : rows)
        found.append(row.value(0));
    // The query has no ORDER BY, so both lists are sorted and only their contents are compared.
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
}

void TestTdsStandIn::nullsAndRowsAddedWhileRunning()
{
    startServer();
    OdbcClient client;
    QVERIFY2(client.connect(m_server->connectionString()), qPrintable(client.error()));
    QCOMPARE(client.rowsOf(QStringLiteral("SELECT FileName FROM Letters WHERE FileName IS NULL")),
             QList<QStringList>{});

    // The rows go straight into the database file behind the running server. The same query, empty
    // just before, must now find one, so answers can't come from a copy made at startup.
    QString error = TdsStandIn::runSqlite(
        m_server->sqliteFile(), QStringLiteral("INSERT INTO Letters VALUES (?)"), {QString()});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    error = TdsStandIn::runSqlite(m_server->sqliteFile(),
                                  QStringLiteral("INSERT INTO VERSION VALUES (NULL, 'OTHER')"));
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const QList<QStringList> rows =
        client.rowsOf(QStringLiteral("SELECT FileName FROM Letters WHERE FileName IS NULL"));
    QCOMPARE(rows.size(), 1);
    // Tests for null and not merely for empty, since an empty string would be a different value.
    QVERIFY(rows.at(0).at(0).isNull());
    // The stored module is 'OTHER' and the parameter 'other': the match relies on equality
    // ignoring case, as LIKE does.
    QVERIFY2(client.execDirect(QStringLiteral("SELECT VERSION FROM VERSION WHERE MODULE = ?"),
                               {QStringLiteral("other")}),
             qPrintable(client.error()));
    // Only NULLs to read a type from: the table's declared one is announced.
    QCOMPARE(client.columnType(1), SQLSMALLINT(SQL_INTEGER));
    QList<QStringList> versions;
    QVERIFY2(client.fetchAll(versions), qPrintable(client.error()));
    QCOMPARE(versions.size(), 1);
    QVERIFY(versions.at(0).at(0).isNull());
}

void TestTdsStandIn::errorsAsSqlServerWordsThem_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown table") << QStringLiteral("SELECT FileName FROM Letter")
                                   << QStringLiteral("Invalid object name 'Letter'.");
    QTest::newRow("unknown column") << QStringLiteral("SELECT Name FROM [Letters]")
                                    << QStringLiteral("Invalid column name 'Name'.");
    QTest::newRow("syntax") << QStringLiteral("SELECT FROM Letters WHERE")
                            << QStringLiteral("Incorrect syntax near 'FROM'.");
    // With the setting off, "Letters" is a string, and a string can't stand where a table name is
    // due. No semicolon parts the two statements, so the server also has to find where the SET
    // ends.
    QTest::newRow("string as table")
        << QStringLiteral("SET QUOTED_IDENTIFIER OFF SELECT * FROM \"Letters\"")
        << QStringLiteral("Incorrect syntax near 'Letters'.");
    QTest::newRow("unclosed string")
        << QStringLiteral("SELECT 'abc")
        << QStringLiteral("Unclosed quotation mark after the character string 'abc'.");
    QTest::newRow("unknown database")
        << QStringLiteral("USE Other") << QStringLiteral("Database 'Other' does not exist.");
}

void TestTdsStandIn::errorsAsSqlServerWordsThem()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);

    startServer();
    OdbcClient client;
    QVERIFY2(client.connect(m_server->connectionString()), qPrintable(client.error()));
    QList<QStringList> rows;
    // The driver may report the error on execution or only while the results are read, so either
    // one counts as the expected failure.
    QVERIFY(!(client.execDirect(sql) && client.fetchAll(rows)));
    QVERIFY2(client.error().contains(message), qPrintable(client.error()));
    // The session goes on.
    QCOMPARE(client.rowsOf(VersionQuery), column({QStringLiteral("42")}));
}

void TestTdsStandIn::dropBeforeAnswer()
{
    TdsStandIn::Options options;
    // Requests are counted from 1 and the login isn't one of them: the first version query is
    // request 1 and is answered, the second is request 2 and is dropped.
    options.dropAt = {2};
    startServer(options);

    OdbcClient client;
    QVERIFY2(client.connect(m_server->connectionString()), qPrintable(client.error()));
    QCOMPARE(client.rowsOf(VersionQuery), column({QStringLiteral("42")}));
    QVERIFY(!client.execDirect(VersionQuery));
    QVERIFY2(client.error().contains(QStringLiteral("Unexpected EOF from the server")),
             qPrintable(client.error()));
    QCOMPARE(m_server->count(), 2);
    // FreeTDS knows the connection is gone: nothing more is sent on it.
    QVERIFY(!client.execDirect(VersionQuery));
    QVERIFY2(client.error().startsWith(QStringLiteral("08S01")), qPrintable(client.error()));
    // Still 2 after a third attempt, which proves that the failure came from the driver without a
    // request reaching the server.
    QCOMPARE(m_server->count(), 2);

    // Only that request was dropped: a new connection is served.
    OdbcClient again;
    QVERIFY2(again.connect(m_server->connectionString()), qPrintable(again.error()));
    QCOMPARE(again.rowsOf(VersionQuery), column({QStringLiteral("42")}));
}

void TestTdsStandIn::dropMidResult()
{
    TdsStandIn::Options options;
    options.dropAt = {1};
    // Cuts the connection after two of the five rows. The execution itself therefore succeeds, and
    // the loss shows up in fetchAll(), with "1.jpg" and "2.jpg" already read.
    options.dropAfterRows = 2;
    startServer(options);

    OdbcClient client;
    QVERIFY2(client.connect(m_server->connectionString()), qPrintable(client.error()));
    QVERIFY2(client.execDirect(QStringLiteral("SELECT FileName FROM Images")),
             qPrintable(client.error()));
    QList<QStringList> rows;
    QVERIFY(!client.fetchAll(rows));
    QCOMPARE(rows, column({QStringLiteral("1.jpg"), QStringLiteral("2.jpg")}));
    QVERIFY2(client.error().contains(QStringLiteral("Unexpected EOF from the server")),
             qPrintable(client.error()));
}

void TestTdsStandIn::errorTokenMidResult()
{
    TdsStandIn::Options options;
    // Request 1 is the direct select and request 3 the prepared one; the version query between
    // them is request 2 and must succeed. Adding a statement to this test shifts these numbers.
    options.errorAt = {1, 3};
    options.errorAfterRows = 3;
    startServer(options);

    OdbcClient client;
    QVERIFY2(client.connect(m_server->connectionString()), qPrintable(client.error()));
    QVERIFY2(client.execDirect(QStringLiteral("SELECT FileName FROM Images")),
             qPrintable(client.error()));
    QList<QStringList> rows;
    QVERIFY(!client.fetchAll(rows));
    QCOMPARE(rows.size(), 3);
    QVERIFY2(client.error().contains(QStringLiteral("was deadlocked on lock resources")),
             qPrintable(client.error()));

    // The connection survives; the switch also reaches prepared statements.
    QCOMPARE(client.rowsOf(VersionQuery), column({QStringLiteral("42")}));
    // Needed because fetchAll() appends: the three rows of the first attempt would otherwise make
    // six.
    rows.clear();
    QVERIFY(!(client.prepareAndExecute(QStringLiteral("SELECT FileName FROM Images")) &&
              client.fetchAll(rows)));
    QCOMPARE(rows.size(), 3);
    QVERIFY2(client.error().contains(QStringLiteral("was deadlocked on lock resources")),
             qPrintable(client.error()));
}

void TestTdsStandIn::stalledRequestTimesOutAndIsCancelled()
{
    TdsStandIn::Options options;
    options.stallAt = {2};
    startServer(options);

    OdbcClient client;
    QVERIFY2(client.connect(m_server->connectionString()), qPrintable(client.error()));
    // Set before the first query, though only the second one stalls. One second keeps the test
    // short while the answered query still has time to finish.
    client.setQueryTimeout(1);
    QCOMPARE(client.rowsOf(VersionQuery), column({QStringLiteral("42")}));
    QVERIFY(!client.execDirect(VersionQuery));
    QVERIFY2(client.error().startsWith(QStringLiteral("HYT00")), qPrintable(client.error()));
    // An attention is the TDS signal that cancels a running request. One of them shows that the
    // driver did ask the server to stop and didn't just give up waiting.
    QCOMPARE(m_server->count(QStringLiteral("attentions")), 1);
    // The cancel was acknowledged: the connection goes on.
    QCOMPARE(client.rowsOf(VersionQuery), column({QStringLiteral("42")}));
}

void TestTdsStandIn::cancelledMidResult()
{
    // Adds 50000 rows to the five already there, so that most of the result is still to come when
    // the test has read ten rows. With a short result there might be nothing left to cancel.
    const QString error = TdsStandIn::runSqlite(
        m_server->sqliteFile(),
        QStringLiteral("INSERT INTO Images (FileName) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                       "SELECT i + 1 FROM n WHERE i < 50000) SELECT 'many' || i || '.jpg' FROM n"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    startServer();

    OdbcClient client;
    QVERIFY2(client.connect(m_server->connectionString()), qPrintable(client.error()));
    QVERIFY2(client.execDirect(QStringLiteral("SELECT FileName FROM Images")),
             qPrintable(client.error()));
    QVERIFY2(client.fetchSome(10), qPrintable(client.error()));
    // Closing the half-read result cancels it; the server stops sending and
    // acknowledges, and the connection goes on.
    QVERIFY2(client.closeCursor(), qPrintable(client.error()));
    QCOMPARE(client.rowsOf(VersionQuery), column({QStringLiteral("42")}));
    // Read after the next query has been answered, so the cancel has been dealt with by then.
    // Exactly one shows that the rows were cut off and not just read and thrown away.
    QCOMPARE(m_server->count(QStringLiteral("attentions")), 1);
}

void TestTdsStandIn::hungServerIgnoresCancel()
{
    TdsStandIn::Options options;
    options.stallAt = {2};
    // Together with stallAt, the server leaves the cancel unanswered as well. That is the one
    // difference from the stalled request above, where the connection stays usable.
    options.hang = true;
    startServer(options);

    OdbcClient client;
    QVERIFY2(client.connect(m_server->connectionString()), qPrintable(client.error()));
    client.setQueryTimeout(1);
    QCOMPARE(client.rowsOf(VersionQuery), column({QStringLiteral("42")}));
    QVERIFY(!client.execDirect(VersionQuery));
    QVERIFY2(client.error().startsWith(QStringLiteral("HYT00")), qPrintable(client.error()));
    // The cancel got no answer either: FreeTDS gave the connection up.
    QVERIFY(!client.execDirect(VersionQuery));
    QVERIFY2(client.error().startsWith(QStringLiteral("08S01")), qPrintable(client.error()));
    // The third statement failed in the driver: only the answered query and the stalled one
    // reached the server.
    QCOMPARE(m_server->count(), 2);
}

void TestTdsStandIn::describedBeforeExecution()
{
    startServer();
    OdbcClient client;
    QVERIFY2(client.connect(m_server->connectionString()), qPrintable(client.error()));
    QVERIFY2(
        client.prepare(QStringLiteral("SELECT VERSION, MODULE FROM VERSION WHERE MODULE LIKE ?")),
        qPrintable(client.error()));
    // Asked before execution, the driver prepares on the server and reads the
    // columns it announces; the types come from the table, no row being read.
    QCOMPARE(client.columnCount(), SQLSMALLINT(2));
    QVERIFY2(client.error().isEmpty(), qPrintable(client.error()));
    QCOMPARE(client.columnType(1), SQLSMALLINT(SQL_INTEGER));
    QCOMPARE(client.columnType(2), SQLSMALLINT(SQL_WVARCHAR));

    const QList<QStringList> expected = {{QStringLiteral("42"), QStringLiteral("DATABASE")}};
    for (const QString &pattern : {QStringLiteral("data%"), QStringLiteral("%BASE")}) {
        QList<QStringList> rows;
        // Both runs use the one prepared statement with a new value each time. "data%" finds
        // DATABASE only because LIKE ignores case.
        QVERIFY2(client.execute({pattern}) && client.fetchAll(rows), qPrintable(client.error()));
        QCOMPARE(rows, expected);
    }
}

void TestTdsStandIn::transactionsCommitAndRollBack()
{
    startServer();
    OdbcClient client;
    QVERIFY2(client.connect(m_server->connectionString()), qPrintable(client.error()));
    QVERIFY2(client.setAutoCommit(false), qPrintable(client.error()));
    const QString insert = QStringLiteral("INSERT INTO Letters (FileName) VALUES (?)");
    const QString count = QStringLiteral("SELECT COUNT(*) FROM Letters");
    QVERIFY2(client.execDirect(insert, {QStringLiteral("gone.doc")}), qPrintable(client.error()));
    // The count starts at 2 from init(), and the connection sees its own uncommitted row, hence 3.
    // After the rollback it must be 2 again.
    QCOMPARE(client.rowsOf(count), column({QStringLiteral("3")}));
    QVERIFY2(client.endTransaction(false), qPrintable(client.error()));
    QCOMPARE(client.rowsOf(count), column({QStringLiteral("2")}));
    // The next transaction began with the end of the last one.
    QVERIFY2(client.execDirect(insert, {QStringLiteral("gone too.doc")}),
             qPrintable(client.error()));
    QVERIFY2(client.endTransaction(false), qPrintable(client.error()));
    QCOMPARE(client.rowsOf(count), column({QStringLiteral("2")}));
    QVERIFY2(client.execDirect(insert, {QStringLiteral("kept.doc")}), qPrintable(client.error()));
    // The only commit of the test. "gone.doc" and "gone too.doc" were rolled back in earlier
    // transactions, so of the three inserts just this one should last.
    QVERIFY2(client.endTransaction(true), qPrintable(client.error()));
    QVERIFY2(client.setAutoCommit(true), qPrintable(client.error()));

    // A second connection, so the row must have been really committed and not merely be visible to
    // the session that wrote it. Neither "a.doc" nor "b.doc" starts with k.
    OdbcClient other;
    QVERIFY2(other.connect(m_server->connectionString()), qPrintable(other.error()));
    QCOMPARE(other.rowsOf(QStringLiteral("SELECT FileName FROM Letters WHERE FileName LIKE 'k%'")),
             column({QStringLiteral("kept.doc")}));
}

void TestTdsStandIn::stopLeavesNoServer()
{
    startServer();
    QVERIFY(m_server->isRunning());
    // Taken while the server runs, so that the attempt after stop() goes to the address where it
    // was listening.
    const QString connection = m_server->connectionString();
    m_server->stop();
    QVERIFY(!m_server->isRunning());
    OdbcClient client;
    QVERIFY(!client.connect(connection));
}

void TestTdsStandIn::serverExitsWhenItsParentGoes()
{
    // Starts the script directly and not through TdsStandIn, so that the test holds the process's
    // stdin and can close it without calling stop().
    QProcess server;
    server.start(TdsStandIn::python(),
                 {TdsStandIn::serverScript(), QStringLiteral("--sqlite"), m_server->sqliteFile()});
    QVERIFY(server.waitForStarted(10000));
    QVERIFY(server.waitForReadyRead(15000));
    // The first line the server prints must be a positive number; toInt() gives 0 for anything
    // that isn't one. It also shows that the script is up before its stdin is closed.
    QVERIFY(server.readLine().trimmed().toInt() > 0);
    // Its stdin closes as it would when this process dies.
    server.closeWriteChannel();
    QVERIFY(server.waitForFinished(10000));
    // Finishing in time isn't enough: a crash would also end the process, and only NormalExit
    // rules that out.
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
}

// Provides a main() with a QCoreApplication, so the tests run without a display. The moc output is
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestTdsStandIn)
#include "tst_tdsstandin.moc"
