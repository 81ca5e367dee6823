#include "purge/lookup/ReferenceSetLookup.h"

#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/DatabaseRetry.h"
#include "purge/lookup/FileNameKey.h"

namespace {

// Reading the set again as often as this without finding the table at rest
// means it is being written all the time: the files then stay.
constexpr int kMaxRereads = 8;

} // namespace

// fn's result, asked again as every database request is (DatabaseRetry.h).
template <typename Fn> auto ReferenceSetLookup::retried(const Fn &fn) -> decltype(fn())
{
    return RetryDatabaseRequest(fn, m_reconnect);
}

ReferenceSetLookup::ReferenceSetLookup(std::function<Connection &()> connection,
                                       const QString &tableName, const QString &keyField,
                                       ReferenceKey key)
    : m_connection(std::move(connection)), m_tableName(tableName), m_keyField(keyField), m_key(key)
{
}

QString ReferenceSetLookup::keyOf(Connection &connection, const QString &value, bool isRow) const
{
    if (m_key == ReferenceKey::WholeValue)
        return connection.locateKey(value);
    return isRow ? RowFileNameKey(value) : FileNameKey(value);
}

ReferenceLookup &ReferenceSetLookup::literal()
{
    if (!m_literal)
        throw EDatabaseError(QStringLiteral("Lecture impossible de la table %1").arg(m_tableName));
    return *m_literal;
}

void ReferenceSetLookup::read()
{
    if (m_state == State::NotRead)
        readNow();
}

void ReferenceSetLookup::readNow()
{
    try {
        m_stamp = retried([&] {
            Connection &connection = m_connection();
            m_set.clear();
            return connection.scanColumn(
                m_tableName, m_keyField,
                [&](const QString &value) { m_set.insert(keyOf(connection, value, true)); },
                [&] { m_set.clear(); });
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
    m_confirmed.start();
}

bool ReferenceSetLookup::inSet(const QString &name)
{
    return m_set.contains(keyOf(m_connection(), name, false));
}

bool ReferenceSetLookup::isReferenced(const QString &name)
{
    read();
    if (m_state == State::Literal)
        return literal().isReferenced(name);
    return inSet(name);
}

std::optional<QList<Confirmation>> ReferenceSetLookup::askServer(const QStringList &names)
{
    if (m_state != State::Read || m_stamp || !m_serverAnswers)
        return std::nullopt;
    std::optional<QList<bool>> named;
    try {
        named = retried([&] {
            return m_connection().referencedNames(m_tableName, m_keyField, names,
                                                  m_key == ReferenceKey::WholeValue
                                                      ? NameMatch::WholeValue
                                                      : NameMatch::FileNamePart);
        });
    } catch (const EDatabaseError &) {
        // The column is read again instead, which says what is wrong if it fails too.
        named.reset();
    }
    if (!named || named->size() != names.size()) {
        m_serverAnswers = false;
        return std::nullopt;
    }
    // Timed from its arrival, as a stamp is from its reading: timed from the
    // question, an answer slower than the freshness would never hold.
    m_confirmed.start();
    QList<Confirmation> answers;
    answers.reserve(names.size());
    for (const bool referenced : std::as_const(*named))
        answers.append(referenced ? Confirmation::Referenced : Confirmation::Unreferenced);
    return answers;
}

QList<Confirmation> ReferenceSetLookup::confirm(const QStringList &names)
{
    if (std::optional<QList<Confirmation>> answers = askServer(names))
        return *answers;
    for (int reread = 0; reread <= kMaxRereads; ++reread) {
        if (m_state == State::Literal) {
            QList<Confirmation> answers;
            answers.reserve(names.size());
            for (const QString &name : names)
                answers.append(literal().isReferenced(name) ? Confirmation::Referenced
                                                            : Confirmation::Unreferenced);
            return answers;
        }
        // Without stamps, a set read just now is the table as it stands.
        const bool current = m_stamp ? m_connection().tableStamp(m_tableName) == m_stamp
                                     : m_state == State::Read && reread > 0;
        if (current) {
            m_confirmed.start();
            QList<Confirmation> answers;
            answers.reserve(names.size());
            for (const QString &name : names)
                answers.append(inSet(name) ? Confirmation::Referenced : Confirmation::Unreferenced);
            return answers;
        }
        // The table may have changed since the set was read: a row may name a file now.
        readNow();
    }
    return QList<Confirmation>(names.size(), Confirmation::Unsettled);
}

bool ReferenceSetLookup::confirmationHolds()
{
    if (m_state != State::Read)
        return true;
    if (!m_stamp)
        return m_confirmed.isValid() && m_confirmed.elapsed() < kFreshMilliseconds;
    Connection &connection = m_connection();
    if (connection.stampsCostRoundTrip() && m_confirmed.isValid() &&
        m_confirmed.elapsed() < kFreshMilliseconds)
        return true;
    if (connection.tableStamp(m_tableName) != m_stamp)
        return false;
    m_confirmed.start();
    return true;
}
