/*
 * Runs SQL over one ODBC link and builds table checks and value searches on the same path. Opening
 * turns the parameters into a connection string, connects the link and sends one session setting
 * before the connection is handed out. Each later request goes through run(), which ends streaming
 * on the link before it starts a new statement. In a search the server only narrows the rows with
 * LIKE; the comparison made here decides the match.
 */
#include "db/OdbcConnection.h"

#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/OdbcLink.h"
#include "db/OdbcResultSet.h"
#include "db/OdbcSql.h"
#include "db/Session.h"

#include <QStringList>

namespace {

// Lookups in the parameter map are exact, so these keys must stay in the upper case that
// parseParams in db/Database.cpp gives them.
const QString ServerName = QStringLiteral("SERVER NAME");
const QString DatabaseName = QStringLiteral("DATABASE NAME");
const QString UserName = QStringLiteral("USER NAME");
const QString Password = QStringLiteral("PASSWORD");
const QString ConnectTimeout = QStringLiteral("CONNECT TIMEOUT");
const QString OdbcDriver = QStringLiteral("ODBC DRIVER");
constexpr int DefaultLoginTimeoutSeconds = 15;

class OdbcConnection : public Connection {
public:
    explicit OdbcConnection(std::shared_ptr<OdbcLink> link) : m_link(std::move(link)) {}

    std::unique_ptr<ResultSet> execute(const QString &sql, const QueryParams &params) override
    {
        // Values are collected in the order of the marked names, because the statement takes them
        // by position. A name without a value throws here, before anything is sent.
        const OdbcSql::MarkedSql marked = OdbcSql::markParameters(sql);
        QStringList values;
        for (const QString &name : marked.parameterNames)
            values.append(parameterValue(params, name));
        return run(marked.sql, values);
    }

    void checkTable(const QString &table) override
    {
        // A table name cannot be bound as a parameter, so it is checked before it goes into the
        // SQL text.
        if (!OdbcSql::isTableName(table))
            throw EDatabaseError(QStringLiteral("Nom de table incorrect : %1").arg(table));
        try {
            // The condition is false for every row, so nothing is fetched, yet the server still
            // has to resolve the table.
            run(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(OdbcSql::quoteName(table)), {});
        } catch (const EDatabaseError &error) {
            throw EDatabaseError(
                QStringLiteral("Table introuvable : %1\n%2").arg(table, error.message()));
        }
    }

    bool locate(const QString &table, const QString &field, const QString &value,
                bool caseInsensitive) override
    {
        if (!OdbcSql::isTableName(table))
            throw EDatabaseError(QStringLiteral("Nom de table incorrect : %1").arg(table));
        if (!OdbcSql::isIdentifier(field))
            throw EDatabaseError(QStringLiteral("Nom de champ incorrect : %1").arg(field));

        const QString column = OdbcSql::quoteName(field);
        QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %1 LIKE ? ESCAPE '\\'")
                          .arg(column, OdbcSql::quoteName(table));
        // NULL never satisfies LIKE, so without this term null rows would not reach the comparison
        // when an empty value is sought.
        if (value.isEmpty())
            sql += QStringLiteral(" OR %1 IS NULL").arg(column);

        // The literal pattern lets the server seek an index; when it finds
        // nothing, the wide one settles the question whatever the collation.
        const QString literal = OdbcSql::literalLikePattern(value);
        const QString wide = OdbcSql::wideLikePattern(value);
        try {
            if (anyRowEquals(sql, literal, value, caseInsensitive))
                return true;
            // When both patterns are the same text, a second query could only repeat the first
            // answer, so it is skipped.
            return wide != literal && anyRowEquals(sql, wide, value, caseInsensitive);
        } catch (const EDatabaseError &error) {
            // Throws its own error when the table is what cannot be read; only if the table
            // answers is the field blamed.
            checkTable(table);
            throw EDatabaseError(
                QStringLiteral("Champ introuvable : %1\n%2").arg(field, error.message()));
        }
    }

    // Locate compares case-folded values (OdbcSql::sameValue), with no
    // normalisation: the server holds them as they were typed.
    QString locateKey(const QString &value) const override { return value.toCaseFolded(); }

private:
    // The first entry whose name matches wins, letter case and one leading colon in the entry
    // aside: an entry ":Id" serves the name "ID".
    static QString parameterValue(const QueryParams &params, const QString &name)
    {
        for (const auto &[key, value] : params) {
            const QString bare = key.startsWith(QLatin1Char(':')) ? key.mid(1) : key;
            if (bare.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        throw EDatabaseError(QStringLiteral("Paramètre sans valeur : %1").arg(name));
    }

    std::unique_ptr<OdbcResultSet> run(const QString &sql, const QStringList &values)
    {
        m_link->finishStreaming();
        auto statement = std::make_unique<OdbcStatement>(m_link);
        statement->execute(sql, values);
        // The result set takes over the statement, so the rows stay readable after this method
        // returns.
        return std::make_unique<OdbcResultSet>(std::move(statement));
    }

    bool anyRowEquals(const QString &sql, const QString &pattern, const QString &value,
                      bool caseInsensitive)
    {
        const std::unique_ptr<OdbcResultSet> rows = run(sql, {pattern});
        // Fixed-width text comes back without its padding; the value is compared the same way.
        const QString compared = rows->isFixedText(0) ? OdbcSql::withoutPadding(value) : value;
        while (rows->next()) {
            // LIKE may let through rows that differ from the value, so each candidate is compared
            // again, and the first equal one ends the reading.
            if (OdbcSql::sameValue(rows->value(0), compared, caseInsensitive))
                return true;
        }
        return false;
    }

    std::shared_ptr<OdbcLink> m_link;
};

QByteArray connectionString(const QString &odbcDriver, const QMap<QString, QString> &params)
{
    struct Item {
        const char *keyword;
        QString parameter;
        QString value;
    };
    const QList<Item> items = {
        {"DRIVER", OdbcDriver, odbcDriver},
        {"SERVER", ServerName, params.value(ServerName)},
        {"DATABASE", DatabaseName, params.value(DatabaseName)},
        {"UID", UserName, params.value(UserName)},
        {"PWD", Password, params.value(Password)},
        {"ClientCharset", QString(), QStringLiteral("UTF-8")},
    };
    QString text;
    for (const Item &item : items) {
        // An empty parameter leaves its keyword out altogether, so no empty UID or PWD is sent
        // when the alias names no user.
        if (item.value.isEmpty())
            continue;
        const std::optional<QString> part =
            OdbcSql::connectionItem(QLatin1String(item.keyword), item.value);
        // The value is not repeated: it may be the password.
        if (!part)
            throw EDatabaseError(
                QStringLiteral("Le paramètre %1 contient un caractère non accepté (« } »)")
                    .arg(item.parameter));
        text += *part;
    }
    QByteArray bytes = text.toUtf8();
    // The text may hold the password, so it is overwritten once converted; the caller does the
    // same with the returned bytes.
    text.fill(QLatin1Char(' '));
    return bytes;
}

} // namespace

// An empty driver name counts as a missing one at each step of the fallback. The parameters are
// passed on unchanged.
std::unique_ptr<Connection> OpenOdbcConnection(const Session &session,
                                               const QMap<QString, QString> &params)
{
    QString odbcDriver = params.value(OdbcDriver);
    if (odbcDriver.isEmpty())
        odbcDriver = session.DriverParam(QStringLiteral("MSSQL"), OdbcDriver);
    if (odbcDriver.isEmpty())
        odbcDriver = QStringLiteral("FreeTDS");
    return OpenOdbcConnection(odbcDriver, params);
}

std::unique_ptr<Connection> OpenOdbcConnection(const QString &odbcDriver,
                                               const QMap<QString, QString> &params)
{
    bool timeoutValid = false;
    int loginTimeout = params.value(ConnectTimeout).trimmed().toInt(&timeoutValid);
    // Missing, non-numeric, zero and negative values all give the default: " 30 " is read as 30,
    // while "0" and "abc" become 15.
    if (!timeoutValid || loginTimeout <= 0)
        loginTimeout = DefaultLoginTimeoutSeconds;

    auto link = std::make_shared<OdbcLink>();
    QByteArray text = connectionString(odbcDriver, params);
    try {
        link->connect(text, loginTimeout, params.value(Password));
    } catch (...) {
        // Both ways out of connect() clear the bytes, so the exception is caught only to do this
        // and goes on unchanged.
        text.fill('\0');
        throw;
    }
    text.fill('\0');

    auto connection = std::make_unique<OdbcConnection>(link);
    // Makes "..." a string, as the version query expects; a database that does
    // not know the setting (the SQLite stand-in) refuses it harmlessly.
    try {
        // Sent before the caller receives the connection, so that its first statement already runs
        // under this setting.
        connection->execute(QStringLiteral("SET QUOTED_IDENTIFIER OFF"), {});
    } catch (const EDatabaseError &) {
    }
    return connection;
}
