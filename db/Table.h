#pragma once

#include <QString>

class Session;
class Connection;

// A table of the database named by DatabaseName, for lookups by Locate.
class Table {
public:
    explicit Table(Session &session);

    QString DatabaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &name);
    QString TableName() const { return m_tableName; }
    void setTableName(const QString &name);

    // Raises EDatabaseError when the database is not connected or the table is missing.
    void Open();
    // Does nothing when not open.
    void Close();
    bool Active() const { return m_active; }

    // True when a record's field equals value in full (letter case aside when
    // caseInsensitive). Raises EDatabaseError for a missing field.
    bool Locate(const QString &field, const QString &value, bool caseInsensitive);

    // The connection of the database named by DatabaseName, found again at
    // each call; raises EDatabaseError when it is unknown or not connected.
    Connection &connection() const;
    // Connects the database named by DatabaseName again when its link to the
    // server was lost and that asks the user nothing. False when it was not
    // lost or would ask; raises EDatabaseError when connecting fails.
    bool reconnectIfLost() const;

private:
    Session &m_session;
    QString m_databaseName;
    QString m_tableName;
    bool m_active = false;
};
