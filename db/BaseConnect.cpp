#include "db/BaseConnect.h"

#include "common/Exception.h"
#include "db/BaseSetup.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/Table.h"

#include <exception>

namespace {

const QString VersionQuery =
    QStringLiteral(R"(SELECT VERSION FROM VERSION WHERE MODULE = "DATABASE")");

} // namespace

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
        result.error = ErrorMessage(error);
        return result;
    }

    table.setDatabaseName(setup.BaseDatabaseName());
    query.setDatabaseName(setup.BaseDatabaseName());
    query.Close();
    query.SQL().clear();
    query.SQL().append(VersionQuery);
    try {
        query.Open();
    } catch (const std::exception &error) {
        result.step = BaseConnectStep::VersionQuery;
        result.error = ErrorMessage(error);
        return result;
    }
    result.versionHundredths = query.FieldByName(QStringLiteral("VERSION")).AsInteger();
    query.Close();
    query.SQL().clear();
    return result;
}
