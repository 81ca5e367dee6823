/*
 * Default answers for drivers that do not override them: no table stamp, no server-side name
 * check, and a column scan built on the driver's own execute.
 */
#include "db/Connection.h"

#include "db/DatabaseError.h"
#include "db/paradox/LocateFold.h"

namespace {

// ASCII letters, digits and underscore, not starting with a digit: "T_1" passes, "1T" and "é" do
// not. The empty test must come first, as front() needs a character.
bool isPlainName(QStringView name)
{
    if (name.isEmpty() || (name.front() >= u'0' && name.front() <= u'9'))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
              u == u'_'))
            return false;
    }
    return true;
}

} // namespace

QString Connection::locateKey(const QString &value) const
{
    return FoldForLocate(value);
}

std::optional<QByteArray> Connection::tableStamp(const QString &)
{
    return std::nullopt;
}

std::optional<QList<bool>> Connection::referencedNames(const QString &, const QString &,
                                                       const QStringList &, NameMatch)
{
    return std::nullopt;
}

std::optional<QByteArray> Connection::scanColumn(const QString &table, const QString &field,
                                                 const std::function<void(const QString &)> &visit,
                                                 const std::function<void()> &)
{
    // The names go into the SQL text, so only plain names are taken
    // (a table may be qualified by its schema).
    for (const QStringView part : QStringView(table).split(u'.')) {
        // "dbo.T1" is checked as dbo and T1; "dbo." leaves an empty part and is refused.
        if (!isPlainName(part))
            throw EDatabaseError(QStringLiteral("Nom de table incorrect : %1").arg(table));
    }
    if (!isPlainName(field))
        throw EDatabaseError(QStringLiteral("Nom de champ incorrect : %1").arg(field));
    const std::unique_ptr<ResultSet> rows =
        execute(QStringLiteral("SELECT %1 FROM %2").arg(field, table), {});
    // Rows are visited in a single pass and restart is not called; the nullopt returned tells the
    // caller that a change during the reading cannot be detected.
    while (rows->next())
        visit(rows->value(0));
    return std::nullopt;
}
