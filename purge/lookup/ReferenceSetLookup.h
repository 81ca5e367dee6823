#pragma once

#include "purge/lookup/ReferenceLookup.h"
#include "purge/lookup/ReferenceSet.h"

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
// first file is looked up. A file in the set is referenced. Files not in it
// go only once the live database confirms them, a batch at a time: a table
// whose stamp is unchanged since the set was read confirms them as they are;
// otherwise (or where the driver has no stamps) the set is read again, in one
// request for the whole batch. Where the column cannot be read, the literal
// lookup of the walk asks the database about each file itself.
class ReferenceSetLookup : public ReferenceLookup {
public:
    // connection is asked for at each use. literal is the walk's own lookup,
    // whose table or query is already set up.
    ReferenceSetLookup(std::function<Connection &()> connection, const QString &tableName,
                       const QString &keyField, ReferenceKey key, ReferenceLookup &literal);

    bool isReferenced(const QString &name) override;
    bool answersNeedConfirming() const override { return m_state == State::Read; }
    QList<bool> confirmUnreferenced(const QStringList &names) override;

private:
    enum class State { NotRead, Read, Literal };

    void read();
    QString keyOf(Connection &connection, const QString &value, bool isRow) const;
    bool inSet(const QString &name);
    QList<bool> literallyUnreferenced(const QStringList &names);

    std::function<Connection &()> m_connection;
    QString m_tableName;
    QString m_keyField;
    ReferenceKey m_key;
    ReferenceLookup &m_literal;
    State m_state = State::NotRead;
    ReferenceSet m_set;
    std::optional<QByteArray> m_stamp;
};
