#include "db/Drivers.h"

#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/Session.h"
#include "db/odbc/OdbcConnection.h"
#include "db/paradox/ParadoxConnection.h"

namespace {

// The SQL Server driver gets its ODBC driver and timeouts from the alias,
// else from the engine configuration; the ODBC layer itself reads no session.
std::unique_ptr<Connection> OpenSqlServerConnection(const Session &session,
                                                    QMap<QString, QString> params)
{
    const QString mssql = QStringLiteral("MSSQL");
    const QString odbcDriverKey = QStringLiteral("ODBC DRIVER");
    QString odbcDriver = params.value(odbcDriverKey);
    if (odbcDriver.isEmpty())
        odbcDriver = session.DriverParam(mssql, odbcDriverKey);
    if (odbcDriver.isEmpty())
        odbcDriver = QStringLiteral("FreeTDS");
    // The alias's own settings first, then the driver's of the engine configuration.
    for (const QString &name : {QStringLiteral("CONNECT TIMEOUT"), QStringLiteral("QUERY TIMEOUT"),
                                QStringLiteral("TDS VERSION")}) {
        if (params.value(name).trimmed().isEmpty())
            params.insert(name, session.DriverParam(mssql, name));
    }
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
