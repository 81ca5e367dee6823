#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// Text helpers of the ODBC driver: connection strings, parameter markers and
// the patterns that narrow a lookup on the server. No ODBC call here.
namespace OdbcSql {

// One "KEY=value" item of a connection string, or nullopt when the value cannot
// be passed so that every parser (driver manager and drivers) reads it back
// unchanged: a "}" or a NUL character. Other values are braced when needed, so
// that no value can add keywords.
std::optional<QString> connectionItem(const QString &keyword, const QString &value);

// An SQL text whose ":name" parameters became "?" markers, with the names in
// marker order (a name used twice appears twice).
struct MarkedSql {
    QString sql;
    QStringList parameterNames;
};
// Markers are not looked for inside '...' and "..." strings, [...] names and comments.
MarkedSql markParameters(const QString &sql);

// A table or field name this driver accepts: letters, digits and underscores,
// not starting with a digit; a table name may carry a schema ("dbo.Letters").
bool isIdentifier(const QString &name);
bool isTableName(const QString &name);
// The name between brackets, part by part; only for names that passed the checks above.
QString quoteName(const QString &name);

// LIKE patterns for ESCAPE '\'. The literal one matches the value itself and
// lets the server use an index; under a case-sensitive or unusual collation it
// may miss a case variant. The wide one can never miss a row whose value equals
// the given one letter case aside, whatever the collation: every ASCII letter
// becomes "_" and every run of non-ASCII characters becomes "%".
QString literalLikePattern(const QString &value);
QString wideLikePattern(const QString &value);

// Fixed-width text (CHAR, NCHAR) comes back padded with blanks that are no
// part of the stored value; sqlType is the ODBC type of the column.
bool isFixedWidthText(int sqlType);
QString withoutPadding(const QString &text);

// Whole-value comparison as the lookups need it.
bool sameValue(const QString &a, const QString &b, bool caseInsensitive);

} // namespace OdbcSql
