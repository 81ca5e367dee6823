#include "purge/ReferenceSetLookup.h"

#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "purge/FileNameKey.h"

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

bool ReferenceSetLookup::literallyUnreferenced(const QString &name)
{
    return !m_literal.isReferenced(name) && m_literal.confirmUnreferenced(name);
}

bool ReferenceSetLookup::isReferenced(const QString &name)
{
    if (m_state == State::NotRead)
        read();
    if (m_state == State::Literal)
        return m_literal.isReferenced(name);
    return inSet(name);
}

bool ReferenceSetLookup::confirmUnreferenced(const QString &name)
{
    if (m_state == State::Literal)
        return m_literal.confirmUnreferenced(name);
    for (int reread = 0; reread <= kMaxRereads; ++reread) {
        if (m_state == State::Literal || !m_stamp)
            return literallyUnreferenced(name);
        if (m_connection().tableStamp(m_tableName) == m_stamp)
            return true;
        // The table changed since the set was read: a row may name the file now.
        read();
        if (m_state == State::Read && inSet(name))
            return false;
    }
    return false;
}
