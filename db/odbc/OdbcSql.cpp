/*
 * Builds and checks the text that goes into ODBC connection strings and SQL statements, by plain
 * scanning with no state kept between calls. A name has to pass isIdentifier or isTableName before
 * quoteName brackets it, because quoteName escapes nothing. A wide pattern also matches other
 * rows, so what it finds still has to go through sameValue, after withoutPadding where the column
 * is fixed-width.
 */
#include "db/odbc/OdbcSql.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace OdbcSql {

namespace {

// Letters and digits of any script pass, not just ASCII. The test is per UTF-16 unit, so a
// character made of a surrogate pair fails.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isLikeSpecial(QChar c)
{
    return c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('[') ||
           c == QLatin1Char('\\');
}

// Index just past the end of the span that starts at `from` and ends with `close`
// (the whole rest of the text when it is not closed).
qsizetype skipPast(const QString &text, qsizetype from, QStringView close)
{
    const qsizetype end = text.indexOf(close, from);
    return end < 0 ? text.size() : end + close.size();
}

} // namespace

std::optional<QString> connectionItem(const QString &keyword, const QString &value)
{
    if (value.contains(QLatin1Char('}')) || value.contains(QChar(u'\0')))
        return std::nullopt;
    // Keyword K with "a;b" gives "K={a;b};", with "ab" it gives "K=ab;". front() and back() need a
    // non-empty string, hence the check before them.
    const bool braced = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{')) ||
                        (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (braced)
        return keyword + QStringLiteral("={") + value + QStringLiteral("};");
    return keyword + QLatin1Char('=') + value + QLatin1Char(';');
}

MarkedSql markParameters(const QString &sql)
{
    MarkedSql marked;
    qsizetype i = 0;
    // Each turn copies one span whole or replaces one parameter: "a = :x OR b = ':y'" gives "a = ?
    // OR b = ':y'" and the single name "x".
    while (i < sql.size()) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < sql.size() ? sql.at(i + 1) : QChar();
        qsizetype end = i + 1;
        if (c == QLatin1Char('\'')) {
            // A doubled quote, as in 'it''s', reads as two strings side by side, which copies the
            // same text and keeps its inside from being searched.
            end = skipPast(sql, i + 1, u"'");
        } else if (c == QLatin1Char('"')) {
            end = skipPast(sql, i + 1, u"\"");
        } else if (c == QLatin1Char('[')) {
            end = skipPast(sql, i + 1, u"]");
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            end = skipPast(sql, i + 2, u"\n");
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            end = skipPast(sql, i + 2, u"*/");
        } else if (c == QLatin1Char(':') && next == QLatin1Char(':')) {
            // Both colons are taken together, or the second one in "a::int" would start a
            // parameter.
            end = i + 2;
        } else if (c == QLatin1Char(':') && !next.isNull() && isNameChar(next)) {
            end = i + 1;
            while (end < sql.size() && isNameChar(sql.at(end)))
                ++end;
            marked.parameterNames.append(sql.mid(i + 1, end - i - 1));
            marked.sql.append(QLatin1Char('?'));
            i = end;
            continue;
        }
        marked.sql.append(QStringView(sql).mid(i, end - i));
        i = end;
    }
    return marked;
}

bool isIdentifier(const QString &name)
{
    if (name.isEmpty() || name.size() > 128 || name.front().isDigit())
        return false;
    for (const QChar c : name) {
        if (!isNameChar(c))
            return false;
    }
    return true;
}

bool isTableName(const QString &name)
{
    // split keeps empty parts, so "dbo..T" and ".T" fail in isIdentifier.
    const QStringList parts = name.split(QLatin1Char('.'));
    if (parts.size() > 3)
        return false;
    for (const QString &part : parts) {
        if (!isIdentifier(part))
            return false;
    }
    return true;
}

QString quoteName(const QString &name)
{
    QStringList quoted;
    for (const QString &part : name.split(QLatin1Char('.')))
        quoted.append(QLatin1Char('[') + part + QLatin1Char(']'));
    return quoted.join(QLatin1Char('.'));
}

QString literalLikePattern(const QString &value)
{
    QString pattern;
    for (const QChar c : value) {
        if (isLikeSpecial(c))
            pattern.append(QLatin1Char('\\'));
        pattern.append(c);
    }
    return pattern;
}

QString wideLikePattern(const QString &value)
{
    QString pattern;
    bool inNonAsciiRun = false;
    for (const QChar c : value) {
        if (c.unicode() >= 0x80) {
            if (!inNonAsciiRun)
                pattern.append(QLatin1Char('%'));
            inNonAsciiRun = true;
            continue;
        }
        inNonAsciiRun = false;
        // For "Été_1" the result is "%_%\_1": the accented letters become "%", the "t" becomes
        // "_", and the real underscore is escaped.
        if (isAsciiLetter(c)) {
            pattern.append(QLatin1Char('_'));
        } else {
            if (isLikeSpecial(c))
                pattern.append(QLatin1Char('\\'));
            pattern.append(c);
        }
    }
    return pattern;
}

bool isFixedWidthText(int sqlType)
{
    return sqlType == SQL_CHAR || sqlType == SQL_WCHAR;
}

QString withoutPadding(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.left(end);
}

bool sameValue(const QString &a, const QString &b, bool caseInsensitive)
{
    if (!caseInsensitive)
        return a == b;
    // Folding does not compose accents: a composed and a decomposed "é" stay different here.
    return a.toCaseFolded() == b.toCaseFolded();
}

} // namespace OdbcSql
