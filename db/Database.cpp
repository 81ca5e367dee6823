#include "db/Database.h"

#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/Drivers.h"
#include "db/LoginHandler.h"
#include "db/Session.h"
#include "db/engine/Engine.h"

#include <QMap>

namespace {

QMap<QString, QString> parseParams(const QStringList &lines)
{
    QMap<QString, QString> params;
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        params.insert(line.left(eq).trimmed().toUpper(), line.mid(eq + 1));
    }
    return params;
}

} // namespace

Database::Database(Session &session) : m_session(session)
{
    m_session.registerDatabase(this);
}

Database::~Database()
{
    m_session.unregisterDatabase(this);
}

void Database::checkNotConnected() const
{
    if (Connected())
        throw EDatabaseError(QStringLiteral(
            "Impossible d'effectuer cette opération sur une base de données connectée"));
}

void Database::setDatabaseName(const QString &name)
{
    checkNotConnected();
    m_databaseName = name;
}

void Database::setAliasName(const QString &name)
{
    checkNotConnected();
    m_aliasName = name;
}

void Database::setParams(const QStringList &params)
{
    checkNotConnected();
    m_params = params;
}

void Database::clearParams()
{
    setParams({});
}

void Database::addParam(const QString &line)
{
    checkNotConnected();
    m_params.append(line);
}

void Database::setConnected(bool connected)
{
    if (connected == Connected())
        return;
    if (connected)
        connect();
    else
        m_connection.reset();
}

bool Database::ConnectionLost() const
{
    return m_connection && m_connection->connectionLost();
}

void Database::wrapConnection(
    const std::function<std::unique_ptr<Connection>(std::unique_ptr<Connection>)> &wrap)
{
    if (m_connection)
        m_connection = wrap(std::move(m_connection));
}

void Database::connect()
{
    // The engine runs while the session has a connection; it stays running
    // after a disconnection, as the session stays active.
    if (!Engine::IsRunning())
        Engine::Start();
    // The alias name is the way in, unless the database name names an alias
    // of its own: an alias name left by an earlier set-up beside it would
    // reach that earlier base instead of the one configured now.
    QString aliasName = m_aliasName.isEmpty() ? m_databaseName : m_aliasName;
    if (aliasName.compare(m_databaseName, Qt::CaseInsensitive) != 0 &&
        m_session.IsAlias(m_databaseName))
        aliasName = m_databaseName;
    const std::optional<AliasInfo> alias = m_session.FindAlias(aliasName);
    if (!alias)
        throw EDatabaseError(QStringLiteral("Alias inconnu : %1").arg(aliasName));

    QMap<QString, QString> params = parseParams(alias->params);
    const QMap<QString, QString> overrides = parseParams(m_params);
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        params.insert(it.key(), it.value());

    const QString userKey = QStringLiteral("USER NAME");
    if (params.contains(userKey) && m_loginHandler) {
        QString userName = params.value(userKey);
        QString password;
        if (!m_loginHandler->login(m_databaseName, userName, password))
            throw EDatabaseError(
                QStringLiteral("Impossible de se connecter à la base de données '%1'")
                    .arg(m_databaseName));
        params.insert(userKey, userName);
        params.insert(QStringLiteral("PASSWORD"), password);
    }
    m_connection = OpenConnection(m_session, alias->driver, params);
}

bool Database::ReconnectsUnattended() const
{
    return !m_loginHandler || !m_loginHandler->asksTheUser();
}

bool Database::reconnectIfLost()
{
    if (!ConnectionLost() || !ReconnectsUnattended())
        return false;
    setConnected(false);
    setConnected(true);
    return true;
}

// The session keeps its databases by address only; reading their names is
// done here, so that the session needs no knowledge of the database.
Database *Session::FindDatabase(const QString &databaseName) const
{
    for (Database *database : m_databases) {
        if (database->DatabaseName().compare(databaseName, Qt::CaseInsensitive) == 0)
            return database;
    }
    return nullptr;
}
