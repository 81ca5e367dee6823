#include "purge/lookup/ReferenceSetLookup.h"

#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "purge/lookup/FileNameKey.h"

namespace {

// Reading the set again as often as this without finding the table at rest
// means it is being written all the time: the file then stays.
constexpr int kMaxRereads = 8;

} // namespace

ReferenceSetLookup::ReferenceSetLookup(std::function<Connection &()> connection,
                                       const QString &tableName, const QString &keyField,
                                       ReferenceKey key, ReferenceLookup &literal)
    : m_connection(std::move(connection)), m_tableName(tableName), m_keyField(keyField), m_key(key),
      m_literal(literal)
{
}

QString ReferenceSetLookup::keyOf(Connection &connection, const QString &value, bool isRow) const
{
    if (m_key == ReferenceKey::WholeValue)
        return connection.locateKey(value);
    return isRow ? RowFileNameKey(value) : FileNameKey(value);
}

void ReferenceSetLookup::read()
{
    Connection &connection = m_connection();
    m_set.clear();
    try {
        m_stamp = connection.scanColumn(m_tableName, m_keyField, [&](const QString &value) {
            m_set.insert(keyOf(connection, value, true));
        });
    } catch (const EDatabaseError &) {
        // The literal lookup then raises its own error for the file, as the
        // walk has always reported it; should it work, it serves the walk.
        m_set.clear();
        m_state = State::Literal;
        return;
    }
    m_set.seal();
    m_state = State::Read;
}

bool ReferenceSetLookup::inSet(const QString &name)
{
    return m_set.contains(keyOf(m_connection(), name, false));
}

QList<bool> ReferenceSetLookup::literallyUnreferenced(const QStringList &names)
{
    QList<bool> unreferenced;
    unreferenced.reserve(names.size());
    for (const QString &name : names)
        unreferenced.append(!m_literal.isReferenced(name));
    return unreferenced;
}

bool ReferenceSetLookup::isReferenced(const QString &name)
{
    if (m_state == State::NotRead)
        read();
    if (m_state == State::Literal)
        return m_literal.isReferenced(name);
    return inSet(name);
}

QList<bool> ReferenceSetLookup::confirmUnreferenced(const QStringList &names)
{
    for (int reread = 0; reread <= kMaxRereads; ++reread) {
        if (m_state == State::Literal)
            return literallyUnreferenced(names);
        // Without stamps, a set read just now is the table as it stands.
        const bool current = m_stamp ? m_connection().tableStamp(m_tableName) == m_stamp
                                     : m_state == State::Read && reread > 0;
        if (current) {
            QList<bool> unreferenced;
            unreferenced.reserve(names.size());
            for (const QString &name : names)
                unreferenced.append(!inSet(name));
            return unreferenced;
        }
        // The table may have changed since the set was read: a row may name a file now.
        read();
    }
    return QList<bool>(names.size(), false);
}
