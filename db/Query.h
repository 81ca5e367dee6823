#pragma once

#include "db/Connection.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

class Session;

// An SQL query on the database named by DatabaseName, with named parameters.
class Query {
public:
    class Param {
    public:
        void setAsString(const QString &value) { m_value = value; }
        QString AsString() const { return m_value; }

    private:
        QString m_value;
    };

    class Field {
    public:
        Field(const ResultSet *rows, int column) : m_rows(rows), m_column(column) {}
        QString AsString() const;
        // An empty value reads as 0; a text that is not a whole number raises EConvertError.
        int AsInteger() const;

    private:
        const ResultSet *m_rows;
        int m_column;
    };

    explicit Query(Session &session);
    ~Query();

    QString DatabaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &name);
    // The SQL text as lines; changing it closes the query.
    QStringList &SQL() { return m_sql; }

    Param &ParamByName(const QString &name);

    void Open();
    void Close();
    bool Active() const { return m_rows != nullptr; }
    bool Eof() const { return m_eof; }
    void Next();
    // Raises EDatabaseError naming the field when the result has none of that name.
    Field FieldByName(const QString &name) const;

    // The connection of the database named by DatabaseName, found again at
    // each call; raises EDatabaseError when it is unknown or not connected.
    Connection &connection() const;

private:
    // Raises EDatabaseError when the query is closed or its connection is gone.
    void checkRows() const;

    Session &m_session;
    QString m_databaseName;
    QStringList m_sql;
    QMap<QString, Param> m_params;
    std::unique_ptr<ResultSet> m_rows;
    bool m_eof = true;
    quint64 m_connectionSerial = 0;
    QStringList m_openedSql;
};
