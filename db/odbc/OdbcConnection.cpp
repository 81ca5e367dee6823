#include "db/odbc/OdbcConnection.h"

#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/DatabaseRetry.h"
#include "db/odbc/OdbcError.h"
#include "db/odbc/OdbcLink.h"
#include "db/odbc/OdbcResultSet.h"
#include "db/odbc/OdbcSql.h"

#include <QStringList>

namespace {

const QString ServerName = QStringLiteral("SERVER NAME");
const QString DatabaseName = QStringLiteral("DATABASE NAME");
const QString UserName = QStringLiteral("USER NAME");
const QString Password = QStringLiteral("PASSWORD");
const QString ConnectTimeout = QStringLiteral("CONNECT TIMEOUT");
const QString QueryTimeout = QStringLiteral("QUERY TIMEOUT");
const QString TdsVersion = QStringLiteral("TDS VERSION");
const QString OdbcDriver = QStringLiteral("ODBC DRIVER");
constexpr int DefaultLoginTimeoutSeconds = 15;
constexpr int DefaultQueryTimeoutSeconds = 30;
// SQL Server takes at most 2,100 parameters in one statement.
constexpr qsizetype NamesPerStatement = 2000;
// SQL Server 2012 and later; an older server answers with its own version.
const QString DefaultTdsVersion = QStringLiteral("7.4");

// A positive whole number of seconds, else the default.
int seconds(const QString &text, int defaultSeconds)
{
    bool valid = false;
    const int value = text.trimmed().toInt(&valid);
    return valid && value > 0 ? value : defaultSeconds;
}

class OdbcConnection : public Connection {
public:
    explicit OdbcConnection(std::shared_ptr<OdbcLink> link) : m_link(std::move(link)) {}

    std::unique_ptr<ResultSet> execute(const QString &sql, const QueryParams &params) override
    {
        const OdbcSql::MarkedSql marked = OdbcSql::markParameters(sql);
        QStringList values;
        for (const QString &name : marked.parameterNames)
            values.append(parameterValue(params, name));
        return run(marked.sql, values);
    }

    void checkTable(const QString &table) override
    {
        if (!OdbcSql::isTableName(table))
            throw EDatabaseError(QStringLiteral("Nom de table incorrect : %1").arg(table));
        try {
            run(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(OdbcSql::quoteName(table)), {});
        } catch (const EOdbcError &error) {
            // Only a table the server does not know is missing; a lost link,
            // a timeout or a deadlock says so in its own words.
            if (error.failure() != OdbcFailure::MissingTable)
                throw;
            throw EOdbcError(
                QStringLiteral("Table introuvable : %1\n%2").arg(table, error.message()),
                OdbcFailure::MissingTable);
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
        if (value.isEmpty())
            sql += QStringLiteral(" OR %1 IS NULL").arg(column);

        // The literal pattern lets the server seek an index; when it finds
        // nothing, the wide one settles the question whatever the collation.
        const QString literal = OdbcSql::literalLikePattern(value);
        const QString wide = OdbcSql::wideLikePattern(value);
        try {
            if (anyRowEquals(sql, literal, value, caseInsensitive))
                return true;
            return wide != literal && anyRowEquals(sql, wide, value, caseInsensitive);
        } catch (const EOdbcError &error) {
            throw namedError(error, table, field);
        }
    }

    bool connectionLost() const override { return m_link->isLost(); }

    std::optional<QList<bool>> referencedNames(const QString &table, const QString &field,
                                               const QStringList &names, NameMatch match) override
    {
        // Other engines lack the T-SQL functions; their column is read again.
        if (!m_sqlServer)
            return std::nullopt;
        if (!OdbcSql::isTableName(table))
            throw EDatabaseError(QStringLiteral("Nom de table incorrect : %1").arg(table));
        if (!OdbcSql::isIdentifier(field))
            throw EDatabaseError(QStringLiteral("Nom de champ incorrect : %1").arg(field));

        const QString column = OdbcSql::quoteName(field);
        // The text after the last separator; the whole value when there is none.
        const QString key = match == NameMatch::WholeValue
                                ? column
                                : QStringLiteral("CASE WHEN PATINDEX('%[\\/:]%', %1) = 0 THEN %1 "
                                                 "ELSE REVERSE(SUBSTRING(REVERSE(%1), 1, "
                                                 "PATINDEX('%[\\/:]%', REVERSE(%1)) - 1)) END")
                                      .arg(column);
        QList<bool> named(names.size(), false);
        for (qsizetype first = 0; first < names.size(); first += NamesPerStatement) {
            const qsizetype count = std::min(NamesPerStatement, names.size() - first);
            QString list;
            for (qsizetype i = 0; i < count; ++i)
                list += (i ? QStringLiteral(",(%1,?)") : QStringLiteral("(%1,?)")).arg(i);
            // Upper case on both sides: letter case aside even under a
            // case-sensitive collation. One scan of the table per statement.
            const QString sql = QStringLiteral("SELECT n.i FROM (VALUES %1) AS n(i, v) "
                                               "WHERE UPPER(n.v) IN (SELECT UPPER(%2) FROM %3)")
                                    .arg(list, key, OdbcSql::quoteName(table));
            try {
                const std::unique_ptr<OdbcResultSet> rows = run(sql, names.mid(first, count));
                while (rows->next()) {
                    bool valid = false;
                    const int index = rows->value(0).toInt(&valid);
                    if (valid && index >= 0 && index < count)
                        named[first + index] = true;
                }
            } catch (const EOdbcError &error) {
                throw namedError(error, table, field);
            }
        }
        return named;
    }

    // Makes "..." a string for the rest of the session, as the version query
    // expects. Sent as a plain batch: SQL Server undoes a SET made inside a
    // prepared or parameterised call when the call returns, so the setting is
    // read back. Other engines have no such setting and may refuse it. Asked
    // again as any later request is; reopen puts a new link in place of a lost one.
    void setSessionOptions(const std::function<std::shared_ptr<OdbcLink>()> &reopen)
    {
        RetryDatabaseRequest([this] { setSessionOptionsOnce(); },
                             [this, &reopen] {
                                 if (!m_link->isLost())
                                     return false;
                                 m_link = reopen();
                                 return true;
                             });
    }

    // Locate compares case-folded values (OdbcSql::sameValue), with no
    // normalisation: the server holds them as they were typed.
    QString locateKey(const QString &value) const override { return value.toCaseFolded(); }

private:
    void setSessionOptionsOnce()
    {
        const bool sqlServer = m_link->dbmsName().contains(QLatin1String("SQL Server"));
        m_sqlServer = sqlServer;
        try {
            run(QStringLiteral("SET QUOTED_IDENTIFIER OFF"), {});
        } catch (const EOdbcError &error) {
            if (!sqlServer)
                return;
            // A lost link, a timeout or a deadlock says so in its own words.
            if (error.failure() != OdbcFailure::Other)
                throw;
            throw EOdbcError(QStringLiteral("Impossible de régler la session du serveur "
                                            "(QUOTED_IDENTIFIER OFF).\n%1")
                                 .arg(error.message()),
                             error.failure());
        }
        if (!sqlServer)
            return;
        const std::unique_ptr<OdbcResultSet> rows =
            run(QStringLiteral("SELECT SESSIONPROPERTY('QUOTED_IDENTIFIER')"), {});
        const QString value = rows->next() ? rows->value(0).trimmed() : QString();
        if (value != QLatin1String("0"))
            throw EOdbcError(QStringLiteral("Le serveur n'a pas gardé le réglage "
                                            "QUOTED_IDENTIFIER OFF de la session (valeur lue : "
                                            "« %1 ») : les textes entre guillemets doubles ne "
                                            "seraient pas lus comme des chaînes.")
                                 .arg(value),
                             OdbcFailure::Other);
    }

    static QString parameterValue(const QueryParams &params, const QString &name)
    {
        for (const auto &[key, value] : params) {
            const QString bare = key.startsWith(QLatin1Char(':')) ? key.mid(1) : key;
            if (bare.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        throw EDatabaseError(QStringLiteral("Paramètre sans valeur : %1").arg(name));
    }

    // A missing table or field named in the words of the lookups.
    static EOdbcError namedError(const EOdbcError &error, const QString &table,
                                 const QString &field)
    {
        if (error.failure() == OdbcFailure::MissingTable)
            return EOdbcError(
                QStringLiteral("Table introuvable : %1\n%2").arg(table, error.message()),
                OdbcFailure::MissingTable);
        if (error.failure() == OdbcFailure::MissingField)
            return EOdbcError(
                QStringLiteral("Champ introuvable : %1\n%2").arg(field, error.message()),
                OdbcFailure::MissingField);
        return error;
    }

    std::unique_ptr<OdbcResultSet> run(const QString &sql, const QStringList &values)
    {
        m_link->finishStreaming();
        auto statement = std::make_unique<OdbcStatement>(m_link);
        statement->execute(sql, values);
        return std::make_unique<OdbcResultSet>(std::move(statement));
    }

    bool anyRowEquals(const QString &sql, const QString &pattern, const QString &value,
                      bool caseInsensitive)
    {
        const std::unique_ptr<OdbcResultSet> rows = run(sql, {pattern});
        // Fixed-width text comes back without its padding; the value is compared the same way.
        const QString compared = rows->isFixedText(0) ? OdbcSql::withoutPadding(value) : value;
        while (rows->next()) {
            if (OdbcSql::sameValue(rows->value(0), compared, caseInsensitive))
                return true;
        }
        return false;
    }

    std::shared_ptr<OdbcLink> m_link;
    bool m_sqlServer = false;
};

QString connectionString(const QString &odbcDriver, const QMap<QString, QString> &params)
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
        // A fixed protocol version: FreeTDS's automatic choice falls back, after
        // a failed or timed-out login, to TDS 5.0, whose login carries the
        // password in clear text, and waits again at each version.
        {"TDS_Version", TdsVersion, params.value(TdsVersion)},
    };
    QString text;
    for (const Item &item : items) {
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
    return text;
}

} // namespace

std::unique_ptr<Connection> OpenOdbcConnection(const QString &odbcDriver,
                                               const QMap<QString, QString> &params)
{
    QMap<QString, QString> given = params;
    if (given.value(TdsVersion).trimmed().isEmpty())
        given.insert(TdsVersion, DefaultTdsVersion);
    QString text = connectionString(odbcDriver, given);
    const auto openLink = [&] {
        auto link = std::make_shared<OdbcLink>();
        link->setQueryTimeout(seconds(params.value(QueryTimeout), DefaultQueryTimeoutSeconds));
        link->connect(text, seconds(params.value(ConnectTimeout), DefaultLoginTimeoutSeconds),
                      params.value(Password));
        return link;
    };
    try {
        auto connection = std::make_unique<OdbcConnection>(openLink());
        // A link lost during the session's first requests is opened anew with
        // the login just given; a login that failed is not tried again.
        connection->setSessionOptions(openLink);
        text.fill(QLatin1Char(' '));
        return connection;
    } catch (...) {
        text.fill(QLatin1Char(' '));
        throw;
    }
}
