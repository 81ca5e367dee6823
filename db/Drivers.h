#pragma once

#include <QMap>
#include <QString>
#include <memory>

class Connection;
class Session;

// Opens a connection with the named driver ("STANDARD"/"PARADOX" for Paradox
// tables, "MSSQL" for SQL Server) and the alias parameters after the database's
// own lines have replaced them. Raises EDatabaseError with the driver's message.
std::unique_ptr<Connection> OpenConnection(const Session &session, const QString &driver,
                                           const QMap<QString, QString> &params);
