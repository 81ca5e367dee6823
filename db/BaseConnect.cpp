/*
 * Takes a base from its folder to an open connection with a known version, and lets it go again.
 * ConnectBase runs set-up, connection and version query in that order, since each needs the one
 * before, and returns at the first failure with the step that failed. DisconnectBase goes the
 * other way, from the datasets down to the lock files.
 */
#include "db/BaseConnect.h"

#include "common/Exception.h"
#include "db/BaseSetup.h"
#include "db/Database.h"
#include "db/DatabaseRetry.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/engine/EngineSession.h"
#include "db/engine/LockFiles.h"

#include <exception>

namespace {

const QString VersionQuery =
    QStringLiteral(R"(SELECT VERSION FROM VERSION WHERE MODULE = "DATABASE")");

const QString LoginRefused = QStringLiteral(
    "Le serveur de base de données a refusé le nom d'utilisateur ou le mot de passe.");

// SQL Server's words for its error 18456, as every driver passes them on;
// the error number itself does not reach this layer.
bool IsLoginRefusal(const QString &message)
{
    // The comparison is case-sensitive and includes the quote that opens the user name.
    return message.contains(QLatin1String("Login failed for user '"));
}

} // namespace

QString ConnectErrorText(const QString &driverMessage)
{
    // A message that already holds the French sentence passes unchanged, so a second call does not
    // put it there twice.
    if (!IsLoginRefusal(driverMessage) || driverMessage.contains(LoginRefused))
        return driverMessage;
    return LoginRefused + QLatin1Char('\n') + driverMessage;
}

BaseConnectResult ConnectBase(BaseSetup &setup, Database &database, Table &table, Query &query,
                              const QByteArray &baseFolder,
                              const std::function<void(const QString &)> &status)
{
    BaseConnectResult result;
    status(QStringLiteral("Initialisation de la base de données..."));
    if (!setup.OpenBase(baseFolder, database, &result.error)) {
        result.step = BaseConnectStep::SetUp;
        return result;
    }

    status(QStringLiteral("Connexion à la base de données..."));
    try {
        database.setConnected(true);
    } catch (const std::exception &error) {
        result.step = BaseConnectStep::Connect;
        result.error = ConnectErrorText(ErrorMessage(error));
        return result;
    }

    // The name is only up to date once OpenBase has succeeded, which is why the datasets are bound
    // here.
    table.setDatabaseName(setup.BaseDatabaseName());
    query.setDatabaseName(setup.BaseDatabaseName());
    query.Close();
    // append adds to the lines already there, so an earlier text must go first.
    query.SQL().clear();
    query.SQL().append(VersionQuery);
    try {
        RetryDatabaseRequest([&query] { query.Open(); },
                             [&database] { return database.reconnectIfLost(); });
    } catch (const std::exception &error) {
        result.step = BaseConnectStep::VersionQuery;
        result.error = ErrorMessage(error);
        return result;
    }
    // Hundredths: a stored 512 means version 5.12.
    result.versionHundredths = query.FieldByName(QStringLiteral("VERSION")).AsInteger();
    query.Close();
    query.SQL().clear();
    return result;
}

void DisconnectBase(Database &database, Table &table, Query &query, const QByteArray &programFolder)
{
    table.Close();
    query.Close();
    database.setConnected(false);
    RemoveLockFiles(programFolder, ProgramLockFileNames());
}
