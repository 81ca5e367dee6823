#include "db/Table.h"

#include "db/DatabaseError.h"

// Placeholder until the table driver lands.
Table::Table(Session &session) : m_session(session) {}
void Table::setDatabaseName(const QString &name) { m_databaseName = name; }
void Table::setTableName(const QString &name) { m_tableName = name; }
void Table::Open() { throw EDatabaseError(QStringLiteral("Table non disponible")); }
void Table::Close() { m_active = false; }
bool Table::Locate(const QString &, const QString &, bool) { throw EDatabaseError(QStringLiteral("Table non disponible")); }
