#pragma once

#include "db/odbc/OdbcError.h"

#include <QList>
#include <QString>
#include <memory>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <sys/types.h>

// A result set still reading rows from the server.
class OdbcStreamingResult {
public:
    // Reads the rest of the rows into memory, which frees the link.
    virtual void bufferRemainingRows() = 0;

protected:
    ~OdbcStreamingResult() = default;
};

// Text crosses the driver as UTF-16 (the wide calls), so any letter of a
// name, a secret or a value survives whatever the client's locale.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the wide ODBC calls take UTF-16");

// The environment and connection handles of one database connection. The
// connection and each of its open result sets share it, so the handles live
// until the last of them is gone.
class OdbcLink {
public:
    OdbcLink();
    ~OdbcLink();
    OdbcLink(const OdbcLink &) = delete;
    OdbcLink &operator=(const OdbcLink &) = delete;

    // Raises EOdbcError with the driver's own messages; secret never appears in them.
    void connect(const QString &connectionString, int loginTimeoutSeconds, const QString &secret);
    SQLHDBC handle() const { return m_dbc; }

    // Seconds a statement may wait for the server before the driver gives up.
    int queryTimeout() const { return m_queryTimeout; }
    void setQueryTimeout(int seconds) { m_queryTimeout = seconds; }

    // The name the driver gives its database engine ("Microsoft SQL Server", "SQLite").
    QString dbmsName() const;

    // True once a call reported the link lost or the driver holds it dead, or
    // the server did not answer in time: nothing more can be asked of this
    // connection.
    bool isLost() const;
    // Once the server did not answer in time the link is given up: a request
    // would wait as long again. The error that said so, for any later request.
    bool gaveUpForTimeout() const { return m_gaveUpForTimeout; }
    EOdbcError timeoutError() const;

    // Some drivers (FreeTDS) serve one pending result at a time: before another
    // statement runs, the result set still reading from the server is read to the end.
    void setStreaming(OdbcStreamingResult *resultSet) { m_streaming = resultSet; }
    OdbcStreamingResult *streaming() const { return m_streaming; }
    void finishStreaming();

    // Held around each driver call that waits for the server. The driver
    // asks the server to cancel a statement once the query timeout is up,
    // then waits as long again for its answer; a server that keeps silent is
    // given up shortly after the timeout instead, so that the wait is the
    // one the user set (a link given up so reads as lost after a timeout).
    class Wait {
    public:
        explicit Wait(OdbcLink &link);
        ~Wait();
        Wait(const Wait &) = delete;
        Wait &operator=(const Wait &) = delete;

    private:
        OdbcLink &m_link;
    };

    // The diagnostic records of a handle, the secret masked in their messages.
    QList<OdbcDiagnostic> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) const;
    // The error of a failed call on handle: what the driver said, after the
    // French words for a lost connection or a timeout.
    EOdbcError error(SQLSMALLINT handleType, SQLHANDLE handle);

private:
    struct Watchdog;
    QString masked(QString message) const;
    // Ends the link's socket, if it is still the one the driver opened.
    void endSocket();
    // The driver's own state of the link, read without a round trip.
    bool driverHoldsDead() const;

    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_connected = false;
    bool m_lost = false;
    bool m_gaveUpForTimeout = false;
    QString m_timeoutMessage;
    int m_loginTimeout = 0;
    int m_queryTimeout = 30;
    QString m_secret;
    OdbcStreamingResult *m_streaming = nullptr;
    // The driver's socket to the server, told by its descriptor and inode;
    // -1 when it could not be told apart.
    int m_socket = -1;
    ino_t m_socketInode = 0;
    std::unique_ptr<Watchdog> m_watchdog;
};

// One statement handle with the text of its bound parameters, which must stay
// in place as long as the driver may read them.
class OdbcStatement {
public:
    explicit OdbcStatement(std::shared_ptr<OdbcLink> link);
    ~OdbcStatement();
    OdbcStatement(const OdbcStatement &) = delete;
    OdbcStatement &operator=(const OdbcStatement &) = delete;

    SQLHSTMT handle() const { return m_stmt; }
    const std::shared_ptr<OdbcLink> &link() const { return m_link; }
    // Runs sql with its "?" markers bound, in order, to values as text, in one
    // direct call: no prepared statement is left on the server, and a SET
    // without parameters travels as a plain batch, so it lasts for the session.
    void execute(const QString &sql, const QStringList &values);
    // EOdbcError carrying this statement's diagnostics.
    [[noreturn]] void fail() const;

private:
    std::shared_ptr<OdbcLink> m_link;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    QStringList m_parameterText;
    QList<SQLLEN> m_parameterLength;
};
