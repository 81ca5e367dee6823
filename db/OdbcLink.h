#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <sql.h>
#include <sqlext.h>
#include <vector>

class OdbcResultSet;

// The environment and connection handles of one database connection. The
// connection and each of its open result sets share it, so the handles live
// until the last of them is gone.
class OdbcLink {
public:
    OdbcLink();
    ~OdbcLink();
    OdbcLink(const OdbcLink &) = delete;
    OdbcLink &operator=(const OdbcLink &) = delete;

    // Raises EDatabaseError with the driver's own messages; secret never appears in them.
    void connect(const QByteArray &connectionString, int loginTimeoutSeconds,
                 const QString &secret);
    SQLHDBC handle() const { return m_dbc; }

    // Some drivers (FreeTDS) serve one pending result at a time: before another
    // statement runs, the result set still reading from the server is read to the end.
    void setStreaming(OdbcResultSet *resultSet) { m_streaming = resultSet; }
    OdbcResultSet *streaming() const { return m_streaming; }
    void finishStreaming();

    // The diagnostic messages of a handle, one a line, with secret masked.
    QString diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) const;

private:
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_connected = false;
    QString m_secret;
    OdbcResultSet *m_streaming = nullptr;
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
    // Prepares sql with its "?" markers, binds values as text in order and executes.
    void execute(const QString &sql, const QStringList &values);
    // EDatabaseError carrying this statement's diagnostics.
    [[noreturn]] void fail() const;

private:
    std::shared_ptr<OdbcLink> m_link;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    std::vector<QByteArray> m_parameterText;
    std::vector<SQLLEN> m_parameterLength;
};
