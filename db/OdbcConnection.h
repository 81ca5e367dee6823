#pragma once

#include <QMap>
#include <QString>
#include <memory>

class Connection;
class Session;

// Opens an SQL Server connection through ODBC. params holds the alias's
// parameters by upper-case name: "SERVER NAME", "DATABASE NAME", "USER NAME",
// "PASSWORD", "CONNECT TIMEOUT" (seconds of the login), "QUERY TIMEOUT"
// (seconds a statement may wait) and "TDS VERSION" (the FreeTDS protocol
// version), the last three else the MSSQL driver's setting of that name in the
// engine configuration (the first overload), else 15, 30 and "7.4"; "BLOB SIZE",
// "BLOBS TO CACHE" and "LANGDRIVER" are not needed: text travels as UTF-16.
// The ODBC driver is the alias's "ODBC DRIVER", else the MSSQL driver's
// "ODBC DRIVER" of the engine configuration, else "FreeTDS".
// On SQL Server the session runs with QUOTED_IDENTIFIER OFF, checked.
// Raises EDatabaseError with the driver's own message, never with the password.
std::unique_ptr<Connection> OpenOdbcConnection(const Session &session,
                                               const QMap<QString, QString> &params);

// The same with the ODBC driver named directly (its name in odbcinst.ini).
std::unique_ptr<Connection> OpenOdbcConnection(const QString &odbcDriver,
                                               const QMap<QString, QString> &params);
