#pragma once

#include "db/Connection.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Session.h"

// The connection of the session's database of that name, found again at each
// use, so that a database disconnected meanwhile gives an error and never a
// dangling connection.
inline Connection &SessionConnection(const Session &session, const QString &databaseName)
{
    const Database *database = session.FindDatabase(databaseName);
    if (!database)
        throw EDatabaseError(QStringLiteral("Base de données inconnue : %1").arg(databaseName));
    Connection *connection = database->connection();
    if (!connection)
        throw EDatabaseError(
            QStringLiteral("Base de données non connectée : %1").arg(databaseName));
    return *connection;
}
