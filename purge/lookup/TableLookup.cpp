/*
 * Opens the table once, answers each lookup by a Locate on the key field ignoring case, and closes
 * it on destruction.
 */
#include "purge/lookup/TableLookup.h"

#include "db/Table.h"

TableLookup::TableLookup(Table &table, const QString &tableName, const QString &keyField)
    : m_table(table), m_keyField(keyField)
{
    m_table.Close();
    m_table.setTableName(tableName);
    m_table.Open();
}

TableLookup::~TableLookup()
{
    m_table.Close();
}

bool TableLookup::isReferenced(const QString &name)
{
    return m_table.Locate(m_keyField, name, true);
}
