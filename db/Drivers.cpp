#include "db/Drivers.h"

#include "db/Connection.h"
#include "db/DatabaseError.h"

std::unique_ptr<Connection> OpenConnection(const Session &, const QString &driver,
                                           const QMap<QString, QString> &)
{
    throw EDatabaseError(QStringLiteral("Pilote inconnu : %1").arg(driver));
}
