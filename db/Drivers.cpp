#include "db/Drivers.h"

#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/odbc/OdbcConnection.h"
#include "db/paradox/ParadoxConnection.h"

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
        return OpenOdbcConnection(session, params);
    throw EDatabaseError(QStringLiteral("Pilote inconnu : %1").arg(driver));
}
