/*
 * Loads one reading of a table into an SQLite table of its own, then turns a view over to it, so
 * that queries using the view's name get the new rows. The calls run in order: constructor,
 * setColumns, addRow for each row, then keep; destroying the object without keep gives the copy
 * up. The savepoint opened by the constructor spans the loading and is released on both paths.
 */
#include "db/paradox/TableCopy.h"

#include "db/DatabaseError.h"

#include <utility>

TableCopy::TableCopy(SqliteDatabase &db, QString viewName, QString dataName, QStringList &discarded)
    : m_db(db), m_viewName(std::move(viewName)), m_dataName(std::move(dataName)),
      m_discarded(discarded)
{
    // One transaction for all the rows.
    m_db.exec(QStringLiteral("SAVEPOINT load_table"));
    m_open = true;
}

TableCopy::~TableCopy()
{
    try {
        // Comes first, so that the insert statement is finalised and no longer holds the table
        // when it is dropped below.
        end();
    } catch (const EDatabaseError &) {
        // Nothing more can be done from a destructor; the view still reads
        // what it read.
    }
    if (m_kept || m_columns.isEmpty())
        return;
    // A table that keeps changing is read again and again: each copy given
    // up goes at once, or is emptied until no query reads and it can go.
    try {
        m_db.exec(QStringLiteral("DROP TABLE %1").arg(QuoteIdentifier(m_dataName)));
        return;
    } catch (const EDatabaseError &) {
    }
    try {
        m_db.exec(QStringLiteral("DELETE FROM %1").arg(QuoteIdentifier(m_dataName)));
    } catch (const EDatabaseError &) {
    }
    // The table could not be dropped yet, so its name is left to whoever holds the list.
    m_discarded.append(m_dataName);
}

void TableCopy::end()
{
    if (!m_open)
        return;
    // The statement would keep the transaction from ending.
    m_insert = SqliteStatement();
    m_db.exec(QStringLiteral("RELEASE load_table"));
    m_open = false;
}

void TableCopy::setColumns(const QList<ParadoxColumn> &columns)
{
    QStringList definitions;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const ParadoxColumn &column = columns[i];
        if (column.kind == ParadoxColumn::Kind::Unsupported) {
            m_unsupportedColumns.append(column.name);
            continue;
        }
        const char *type = column.kind == ParadoxColumn::Kind::Text      ? "TEXT"
                           : column.kind == ParadoxColumn::Kind::Integer ? "INTEGER"
                                                                         : "REAL";
        definitions.append(QuoteIdentifier(column.name) + QLatin1Char(' ') + QLatin1String(type));
        m_columns.append(column.name);
        // Remembers where the value sits in a full row. With an unsupported field between two
        // supported ones this gives 0 and 2, bound as ?1 and ?2.
        m_copied.append(int(i));
    }
    if (definitions.isEmpty())
        return;

    const QString dataTable = QuoteIdentifier(m_dataName);
    m_db.exec(QStringLiteral("CREATE TABLE %1 (%2)")
                  .arg(dataTable, definitions.join(QLatin1String(", "))));
    QStringList placeholders;
    for (qsizetype i = 1; i <= m_copied.size(); ++i)
        placeholders.append(QStringLiteral("?%1").arg(i));
    m_insert = m_db.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                .arg(dataTable, placeholders.join(QLatin1String(", "))));
}

void TableCopy::addRow(const QVariantList &row)
{
    if (m_copied.isEmpty())
        return;
    // SQLite counts parameters from 1. A value missing at the end of a short row is bound as NULL.
    for (qsizetype i = 0; i < m_copied.size(); ++i)
        m_insert.bind(int(i + 1), row.value(m_copied[i]));
    m_insert.step();
    m_insert.reset();
}

void TableCopy::keep()
{
    m_insert = SqliteStatement();
    m_db.exec(QStringLiteral("DROP VIEW IF EXISTS %1").arg(QuoteIdentifier(m_viewName)));
    m_db.exec(QStringLiteral("CREATE VIEW %1 AS SELECT * FROM %2")
                  .arg(QuoteIdentifier(m_viewName), QuoteIdentifier(m_dataName)));
    // Set before end(), so that if the release fails the destructor does not drop the table the
    // view now reads.
    m_kept = true;
    end();
}
