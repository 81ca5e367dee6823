#pragma once

#include "purge/ReferenceLookup.h"
#include "purge/ReferenceSet.h"

#include <QByteArray>
#include <functional>
#include <optional>

class Connection;

// How a row of the table names a file.
enum class ReferenceKey {
    // Letters: the whole value, compared as Locate compares it ignoring case.
    WholeValue,
    // Images and documents: the file-name part of the value (after its last
    // "\", "/" or ":"), letter case aside.
    FileNamePart,
};

// Looks files up in a set of the table's keys, read in one pass when the
// first file is looked up. A file in the set is referenced. A file not in it
// is disposed of only once the live database confirms it: a table whose stamp
// is unchanged since the set was read does; otherwise the set is read again.
// Where the driver has no stamps, the literal lookup of the walk asks the
// database itself.
class ReferenceSetLookup : public ReferenceLookup {
public:
    // connection is asked for at each use. literal is the walk's own lookup,
    // whose table or query is already set up.
    ReferenceSetLookup(std::function<Connection &()> connection, const QString &tableName,
                       const QString &keyField, ReferenceKey key, ReferenceLookup &literal);

    bool isReferenced(const QString &name) override;
    bool confirmUnreferenced(const QString &name) override;

private:
    enum class State { NotRead, Read, Literal };

    void read();
    QString keyOf(Connection &connection, const QString &value, bool isRow) const;
    bool inSet(const QString &name);
    bool literallyUnreferenced(const QString &name);

    std::function<Connection &()> m_connection;
    QString m_tableName;
    QString m_keyField;
    ReferenceKey m_key;
    ReferenceLookup &m_literal;
    State m_state = State::NotRead;
    ReferenceSet m_set;
    std::optional<QByteArray> m_stamp;
};
