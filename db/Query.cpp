/*
 * Runs the SQL text on the connection found through the database name and walks forward through
 * the result, row by row. Open fetches the first row at once, so Eof already tells whether there
 * is one before Next is called. Next and FieldByName go through checkRows first, whereas Active
 * only tells that a result is held, not that its connection still exists.
 */
#include "db/Query.h"

#include "common/IntegerText.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Session.h"
#include "db/SessionConnection.h"

namespace {

EDatabaseError closedDataset()
{
    return EDatabaseError(QStringLiteral("Opération impossible sur un ensemble de données fermé"));
}

} // namespace

Query::Query(Session &session) : m_session(session) {}

Query::~Query() = default;

void Query::setDatabaseName(const QString &name)
{
    if (name != m_databaseName)
        Close();
    m_databaseName = name;
}

Query::Param &Query::ParamByName(const QString &name)
{
    // Parameter names compare without regard to case.
    return m_params[name.toLower()];
}

Connection &Query::connection() const
{
    return SessionConnection(m_session, m_databaseName);
}

void Query::checkRows() const
{
    if (!m_rows)
        throw closedDataset();
    // The rows belong to the connection they came from; once it is gone or
    // replaced they are no longer read.
    const Database *database = m_session.FindDatabase(m_databaseName);
    const Connection *current = database ? database->connection() : nullptr;
    // A new connection may occupy the address of the old one, so the serial noted by Open is
    // compared, not the pointer.
    if (!current || current->serial() != m_connectionSerial)
        throw EDatabaseError(
            QStringLiteral("Base de données non connectée : %1").arg(m_databaseName));
}

void Query::Open()
{
    // Open on an open query does nothing, unless its text was changed meanwhile.
    if (Active() && m_sql == m_openedSql)
        return;
    // The old rows go first, so a failure further down leaves the query closed.
    Close();
    Connection &target = connection();
    QueryParams params;
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
        params.append({it.key(), it.value().AsString()});
    std::unique_ptr<ResultSet> rows = target.execute(m_sql.join(QLatin1Char('\n')), params);
    // The first row is fetched while the result is still a local: if this throws, m_rows stays
    // null.
    m_eof = !rows->next();
    m_rows = std::move(rows);
    m_connectionSerial = target.serial();
    m_openedSql = m_sql;
}

void Query::Close()
{
    m_rows.reset();
    m_eof = true;
}

void Query::Next()
{
    checkRows();
    if (!m_eof)
        m_eof = !m_rows->next();
}

Query::Field Query::FieldByName(const QString &name) const
{
    checkRows();
    const int column = m_rows->columnIndex(name);
    if (column < 0)
        throw EDatabaseError(QStringLiteral("Champ introuvable : %1").arg(name));
    // The Field keeps a bare pointer to the result, so it must not be used after the query is
    // closed, reopened or destroyed.
    return Field(m_rows.get(), column);
}

QString Query::Field::AsString() const
{
    return m_rows ? m_rows->value(m_column) : QString();
}

int Query::Field::AsInteger() const
{
    const QString text = AsString();
    return text.isEmpty() ? 0 : StrToInt(text);
}
