#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class Connection;
class LoginHandler;
class Session;

// A database connection object: a name that datasets refer to, an alias
// through which it connects and parameter lines that override the alias's own.
class Database {
public:
    explicit Database(Session &session);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    Session &session() const { return m_session; }

    // The three settings refuse changes while connected (EDatabaseError).
    QString DatabaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &name);
    QString AliasName() const { return m_aliasName; }
    void setAliasName(const QString &name);
    const QStringList &Params() const { return m_params; }
    void setParams(const QStringList &params);
    void clearParams();
    void addParam(const QString &line);

    bool Connected() const { return m_connection != nullptr; }
    // Connecting resolves the alias, asks for the login when the parameters
    // hold USER NAME and a login handler is set, and opens the driver's
    // connection. Disconnecting does nothing when not connected.
    void setConnected(bool connected);

    // Connected, but the link to the server is known to be gone.
    bool ConnectionLost() const;
    // True when connecting again would ask the user nothing.
    bool ReconnectsUnattended() const;
    // Opens a lost link again when that asks the user nothing; false when the
    // link was not lost or the login would be asked again (the window's: in
    // the middle of a run the lost link ends it, as it always has).
    bool reconnectIfLost();

    void setLoginHandler(LoginHandler *handler) { m_loginHandler = handler; }

    // The open connection, or null.
    Connection *connection() const { return m_connection.get(); }

    // Puts what wrap makes of the open connection in its place, so that a
    // test can watch every request; does nothing when not connected.
    void wrapConnection(
        const std::function<std::unique_ptr<Connection>(std::unique_ptr<Connection>)> &wrap);

private:
    void checkNotConnected() const;
    void connect();

    Session &m_session;
    QString m_databaseName;
    QString m_aliasName;
    QStringList m_params;
    LoginHandler *m_loginHandler = nullptr;
    std::unique_ptr<Connection> m_connection;
};
