#pragma once

#include <QMap>
#include <QString>
#include <memory>

class Connection;
class Session;

// Opens a connection with the named driver ("STANDARD"/"PARADOX" for Paradox
// tables, "MSSQL" for SQL Server) and the alias parameters after the database's
// own lines have replaced them. For SQL Server the ODBC driver is the alias's
// "ODBC DRIVER", else the MSSQL driver's "ODBC DRIVER" of the engine
// configuration, else "FreeTDS"; "CONNECT TIMEOUT", "QUERY TIMEOUT" and
// "TDS VERSION" likewise.
// Raises EDatabaseError with the driver's message.
std::unique_ptr<Connection> OpenConnection(const Session &session, const QString &driver,
                                           const QMap<QString, QString> &params);
