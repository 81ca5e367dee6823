#include "db/Query.h"

#include "db/DatabaseError.h"

// Placeholder until the query driver lands.
Query::Query(Session &session) : m_session(session) {}
Query::~Query() = default;
void Query::setDatabaseName(const QString &name) { m_databaseName = name; }
Query::Param &Query::ParamByName(const QString &name) { return m_params[name]; }
void Query::Open() { throw EDatabaseError(QStringLiteral("Requête non disponible")); }
void Query::Close() { m_rows.reset(); m_eof = true; }
void Query::Next() {}
Query::Field Query::FieldByName(const QString &) const { throw EDatabaseError(QStringLiteral("Requête non disponible")); }
QString Query::Field::AsString() const { return {}; }
int Query::Field::AsInteger() const { return 0; }
