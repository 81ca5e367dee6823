/*
 * Answers a database login without a dialog, taking the password from an environment variable and
 * leaving the user name as it came.
 */
#include "app/cli/EnvironmentLogin.h"

#include "db/DatabaseError.h"

bool EnvironmentLogin::login(const QString &databaseName, QString &, QString &password)
{
    const char *variable = "OSTRIVANEL_MSSQL_PASSWORD";
    // The test is for presence: a variable set to nothing still passes.
    if (!qEnvironmentVariableIsSet(variable))
        throw EDatabaseError(
            QStringLiteral("Impossible de se connecter à la base de données '%1' : le mot de "
                           "passe SQL Server n'est pas donné (variable d'environnement %2).")
                .arg(databaseName, QLatin1String(variable)));
    password = qEnvironmentVariable(variable);
    return true;
}
