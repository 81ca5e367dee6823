#include "db/Drivers.h"

#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/Session.h"
#include "db/odbc/OdbcConnection.h"
#include "db/paradox/ParadoxConnection.h"

namespace {

// The SQL Server driver gets its ODBC driver and query timeout from the alias,
// else from the engine configuration; the ODBC layer itself reads no session.
std::unique_ptr<Connection> OpenSqlServerConnection(const Session &session,
                                                    QMap<QString, QString> params)
{
    const QString mssql = QStringLiteral("MSSQL");
    const QString odbcDriverKey = QStringLiteral("ODBC DRIVER");
    const QString queryTimeoutKey = QStringLiteral("QUERY TIMEOUT");
    QString odbcDriver = params.value(odbcDriverKey);
    if (odbcDriver.isEmpty())
        odbcDriver = session.DriverParam(mssql, odbcDriverKey);
    if (odbcDriver.isEmpty())
        odbcDriver = QStringLiteral("FreeTDS");
    if (params.value(queryTimeoutKey).trimmed().isEmpty())
        params.insert(queryTimeoutKey, session.DriverParam(mssql, queryTimeoutKey));
    return OpenOdbcConnection(odbcDriver, params);
}

} // namespace

std::unique_ptr<Connection> OpenConnection(const Session &session, const QString &driver,
                                           const QMap<QString, QString> &params)
{
    const QString name = driver.trimmed().toUpper();
    if (name == QLatin1String("STANDARD") || name == QLatin1String("PARADOX")) {
        // A standard alias serves its default driver; only Paradox tables are read here.
        const QString defaultDriver = params.value(QStringLiteral("DEFAULT DRIVER")).trimmed();
        if (name == QLatin1String("STANDARD") && !defaultDriver.isEmpty() &&
            defaultDriver.compare(QLatin1String("PARADOX"), Qt::CaseInsensitive) != 0)
            throw EDatabaseError(QStringLiteral("Pilote inconnu : %1").arg(defaultDriver));
        return OpenParadoxConnection(params.value(QStringLiteral("PATH")));
    }
    if (name == QLatin1String("MSSQL"))
        return OpenSqlServerConnection(session, params);
    throw EDatabaseError(QStringLiteral("Pilote inconnu : %1").arg(driver));
}
