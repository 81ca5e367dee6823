/*
 * Checks that a table can be reached and looks values up in it, holding neither rows nor a
 * connection of its own. Open verifies the table and sets m_active, which Locate requires; a
 * different database or table name clears it, as the check was made for the old one.
 */
#include "db/Table.h"

#include "db/Connection.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/DatabaseRetry.h"
#include "db/Session.h"
#include "db/SessionConnection.h"

Table::Table(Session &session) : m_session(session) {}

void Table::setDatabaseName(const QString &name)
{
    if (name != m_databaseName)
        Close();
    m_databaseName = name;
}

void Table::setTableName(const QString &name)
{
    if (name != m_tableName)
        Close();
    m_tableName = name;
}

Connection &Table::connection() const
{
    return SessionConnection(m_session, m_databaseName);
}

bool Table::reconnectIfLost() const
{
    Database *database = m_session.FindDatabase(m_databaseName);
    return database && database->reconnectIfLost();
}

void Table::Open()
{
    if (m_active)
        return;
    if (m_tableName.isEmpty())
        throw EDatabaseError(QStringLiteral("Nom de table absent"));
    // The connection is looked up inside the request, so an attempt after reconnectIfLost does not
    // use a reference to the old one.
    RetryDatabaseRequest([this] { connection().checkTable(m_tableName); },
                         [this] { return reconnectIfLost(); });
    m_active = true;
}

void Table::Close()
{
    m_active = false;
}

bool Table::Locate(const QString &field, const QString &value, bool caseInsensitive)
{
    if (!m_active)
        throw EDatabaseError(
            QStringLiteral("Opération impossible sur un ensemble de données fermé"));
    return connection().locate(m_tableName, field, value, caseInsensitive);
}
