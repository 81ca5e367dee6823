#pragma once

#include "purge/lookup/ReferenceLookup.h"

class Query;

// Images and imported documents: a row names the file when the file-name part
// of its FileName (after the last "\", "/" or ":") equals the file's name,
// letter case aside. One parameterised LIKE query per file narrows
// the rows; the comparison itself is made here.
class QueryLookup : public ReferenceLookup {
public:
    QueryLookup(Query &query, const QString &tableName, const QString &keyField);

    // Each answer comes from the live table.
    bool isReferenced(const QString &name) override;

    // A LIKE pattern that every row ending with name matches, whatever the
    // database does with letter case or with characters of the name that its
    // LIKE reads as pattern characters.
    static QString WidePattern(const QString &name);

private:
    bool anyRowNames(const QString &pattern, const QString &key);

    Query &m_query;
};
