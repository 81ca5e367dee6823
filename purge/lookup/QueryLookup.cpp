#include "purge/lookup/QueryLookup.h"

#include "db/Query.h"
#include "purge/lookup/FileNameKey.h"

namespace {

const QString FileNameField = QStringLiteral("FileName");

// Closes the query however the reading of its rows ends.
class QueryCloser {
public:
    explicit QueryCloser(Query &query) : m_query(query) {}
    ~QueryCloser() { m_query.Close(); }
    QueryCloser(const QueryCloser &) = delete;
    QueryCloser &operator=(const QueryCloser &) = delete;

private:
    Query &m_query;
};

} // namespace

QueryLookup::QueryLookup(Query &query, const QString &tableName, const QString &keyField)
    : m_query(query)
{
    m_query.Close();
    m_query.SQL().clear();
    m_query.SQL().append(QStringLiteral("Select * from ") + tableName + QStringLiteral(" where ") +
                         keyField + QStringLiteral(" like :filename"));
}

bool QueryLookup::isReferenced(const QString &name)
{
    const QString key = FileNameKey(name);
    if (anyRowNames(QStringLiteral("%") + name, key))
        return true;
    // The plain pattern can leave out a naming row where the database's LIKE
    // is case-sensitive or reads "[" as a set; ask again with a pattern that
    // cannot, before the file is called unreferenced.
    const QString wide = QStringLiteral("%") + WidePattern(name);
    return wide != QStringLiteral("%") + name && anyRowNames(wide, key);
}

bool QueryLookup::anyRowNames(const QString &pattern, const QString &key)
{
    m_query.ParamByName(QStringLiteral("filename")).setAsString(pattern);
    m_query.Open();
    const QueryCloser closer(m_query);
    while (!m_query.Eof()) {
        if (RowFileNameKey(m_query.FieldByName(FileNameField).AsString()) == key)
            return true;
        m_query.Next();
    }
    return false;
}

QString QueryLookup::WidePattern(const QString &name)
{
    // Databases disagree on whether a character beyond the BMP counts as one
    // or two: the pattern keeps only what follows the last such character,
    // after the leading "%" the caller puts in front.
    qsizetype start = name.size();
    while (start > 0 && !name.at(start - 1).isSurrogate())
        --start;
    const QStringView tail = QStringView(name).mid(start);

    QString pattern = start > 0 ? QStringLiteral("%") : QString();
    pattern.reserve(pattern.size() + tail.size());
    for (const QChar c : tail) {
        const char16_t u = c.unicode();
        const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        const bool special = u == u'%' || u == u'_' || u == u'[' || u == u']' || u == u'^' ||
                             u == u'\\' || u == u'\'' || u == u'"';
        // Any other ASCII character stands for itself in every LIKE; "_"
        // matches exactly one character, whatever its case or code.
        pattern.append(letter || special || u > 0x7e || u < 0x20 ? QChar(u'_') : c);
    }
    return pattern;
}
