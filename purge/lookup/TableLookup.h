#pragma once

#include "purge/lookup/ReferenceLookup.h"

class Table;

// Letters: a record names the file when its key field equals the bare file
// name, letter case aside. The table stays open for the lifetime of the lookup.
class TableLookup : public ReferenceLookup {
public:
    TableLookup(Table &table, const QString &tableName, const QString &keyField);
    ~TableLookup() override;
    TableLookup(const TableLookup &) = delete;
    TableLookup &operator=(const TableLookup &) = delete;

    // Each answer comes from the live table.
    bool isReferenced(const QString &name) override;

private:
    Table &m_table;
    QString m_keyField;
};
