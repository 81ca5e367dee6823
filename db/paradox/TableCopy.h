#pragma once

#include "db/paradox/ParadoxReader.h"
#include "db/paradox/SqliteDatabase.h"

#include <QList>
#include <QString>
#include <QStringList>

// The SQLite copy of one reading of a Paradox table, filled as its rows are
// read, so that the rows are never all held at once. A copy not kept (a
// reading that did not count) is dropped, or emptied and named in discarded
// while a query reads; it is never rolled back, as a rollback that undoes a
// new table would also end every query still reading the former copy.
class TableCopy {
public:
    // dataName: the table made for the copy; viewName: the view queries read.
    TableCopy(SqliteDatabase &db, QString viewName, QString dataName, QStringList &discarded);
    ~TableCopy();
    TableCopy(const TableCopy &) = delete;
    TableCopy &operator=(const TableCopy &) = delete;

    // Makes the table of the supported fields; with none, no table is made.
    void setColumns(const QList<ParadoxColumn> &columns);
    void addRow(const QVariantList &row);

    // The view now reads this copy, which stays.
    void keep();

    const QString &dataName() const { return m_dataName; }
    const QStringList &columns() const { return m_columns; }
    const QStringList &unsupportedColumns() const { return m_unsupportedColumns; }

private:
    void end();

    SqliteDatabase &m_db;
    QString m_viewName;
    QString m_dataName;
    QStringList m_columns;
    QStringList m_unsupportedColumns;
    QStringList &m_discarded;
    QList<int> m_copied; // indexes in a row of the copied values
    SqliteStatement m_insert;
    bool m_open = false;
    bool m_kept = false;
};
