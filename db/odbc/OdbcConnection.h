#pragma once

#include <QMap>
#include <QString>
#include <memory>

class Connection;

// Opens an SQL Server connection through ODBC. params holds the alias's
// parameters by upper-case name: "SERVER NAME", "DATABASE NAME", "USER NAME",
// "PASSWORD", "CONNECT TIMEOUT" (seconds of the login), "QUERY TIMEOUT"
// (seconds a statement may wait) and "TDS VERSION" (the FreeTDS protocol
// version), else 15, 30 and "7.4" (the driver choice fills them from the engine
// configuration first); "BLOB SIZE",
// "BLOBS TO CACHE" and "LANGDRIVER" are not needed: text travels as UTF-16.
// odbcDriver is the ODBC driver's name in odbcinst.ini.
// On SQL Server the session runs with QUOTED_IDENTIFIER OFF, checked.
// Raises EDatabaseError with the driver's own message, never with the password.
std::unique_ptr<Connection> OpenOdbcConnection(const QString &odbcDriver,
                                               const QMap<QString, QString> &params);
