#include "db/OdbcLink.h"

#include "db/DatabaseError.h"
#include "db/OdbcResultSet.h"

#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

SQLPOINTER integerAttribute(int value)
{
    return reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(std::max(0, value)));
}

} // namespace

OdbcLink::OdbcLink()
{
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env)))
        throw EDatabaseError(QStringLiteral("Impossible d'initialiser le gestionnaire ODBC"));
    SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc))) {
        const EOdbcError failure = error(SQL_HANDLE_ENV, m_env);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        throw failure;
    }
}

OdbcLink::~OdbcLink()
{
    if (m_connected)
        SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

void OdbcLink::connect(const QString &connectionString, int loginTimeoutSeconds,
                       const QString &secret)
{
    m_secret = secret;
    m_loginTimeout = loginTimeoutSeconds;
    SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, integerAttribute(loginTimeoutSeconds), 0);
    // The driver reads the text in place; a copy of our own is wiped afterwards.
    std::vector<SQLWCHAR> text(connectionString.utf16(),
                               connectionString.utf16() + connectionString.size());
    text.push_back(0);
    const SQLRETURN rc =
        SQLDriverConnectW(m_dbc, nullptr, text.data(), static_cast<SQLSMALLINT>(text.size() - 1),
                          nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    std::fill(text.begin(), text.end(), SQLWCHAR(0));
    if (!SQL_SUCCEEDED(rc))
        throw error(SQL_HANDLE_DBC, m_dbc);
    m_connected = true;
}

QString OdbcLink::dbmsName() const
{
    SQLWCHAR name[128] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(m_dbc, SQL_DBMS_NAME, name, sizeof name, &length)))
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(name));
}

bool OdbcLink::isLost() const
{
    return m_lost || (m_connected && driverHoldsDead());
}

bool OdbcLink::driverHoldsDead() const
{
    // Asked of the driver's own state, without a round trip; a driver that
    // does not keep it answers with an error, which tells nothing.
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN rc = SQLGetConnectAttr(m_dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

void OdbcLink::finishStreaming()
{
    if (m_streaming)
        m_streaming->bufferRemainingRows();
}

QString OdbcLink::masked(QString message) const
{
    // A driver or a server has no reason to quote the password; should one do
    // it, it stays hidden, however short, in any letter case, and also as the
    // bytes of its UTF-8 read as Latin-1 (how a confused server would echo it).
    if (m_secret.isEmpty())
        return message;
    const QString mask = QStringLiteral("****");
    message.replace(m_secret, mask, Qt::CaseInsensitive);
    const QString misread = QString::fromLatin1(m_secret.toUtf8());
    if (misread != m_secret)
        message.replace(misread, mask, Qt::CaseInsensitive);
    return message;
}

QList<OdbcDiagnostic> OdbcLink::diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) const
{
    QList<OdbcDiagnostic> records;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER nativeError = 0;
        SQLSMALLINT length = 0;
        std::vector<SQLWCHAR> text(1024);
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &nativeError, text.data(),
                                      static_cast<SQLSMALLINT>(text.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
            text.resize(static_cast<size_t>(length) + 1);
            rc = SQLGetDiagRecW(handleType, handle, record, state, &nativeError, text.data(),
                                static_cast<SQLSMALLINT>(text.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc))
            break;
        OdbcDiagnostic diagnostic;
        diagnostic.state = QString::fromUtf16(reinterpret_cast<const char16_t *>(state), 5);
        diagnostic.nativeError = static_cast<int>(nativeError);
        diagnostic.message =
            masked(QString::fromUtf16(reinterpret_cast<const char16_t *>(text.data()),
                                      std::min<qsizetype>(length, text.size() - 1))
                       .trimmed());
        records.append(diagnostic);
    }
    return records;
}

EOdbcError OdbcLink::error(SQLSMALLINT handleType, SQLHANDLE handle)
{
    const QList<OdbcDiagnostic> records = diagnostics(handleType, handle);
    QStringList messages;
    for (const OdbcDiagnostic &record : records) {
        if (!record.message.isEmpty() && !messages.contains(record.message))
            messages.append(record.message);
    }
    if (messages.isEmpty())
        messages.append(QStringLiteral("Erreur du pilote ODBC"));

    OdbcFailure failure = ClassifyOdbcFailure(records);
    // Whatever words the driver chose, a link it now holds dead was lost.
    if (m_connected && failure != OdbcFailure::Timeout && driverHoldsDead())
        failure = OdbcFailure::ConnectionLost;
    if (failure == OdbcFailure::Timeout) {
        // After a timeout the driver may have given the link up; if not, it
        // serves again, and the check on the next run tells which.
        if (!m_connected)
            messages.prepend(QStringLiteral("Le serveur de base de données n'a pas répondu à la "
                                            "connexion dans le délai imparti (%1 s).")
                                 .arg(m_loginTimeout));
        else
            messages.prepend(QStringLiteral("Le serveur de base de données n'a pas répondu dans "
                                            "le délai imparti (%1 s).")
                                 .arg(m_queryTimeout));
    } else if (failure == OdbcFailure::ConnectionLost) {
        if (m_connected) {
            m_lost = true;
            messages.prepend(
                QStringLiteral("La connexion au serveur de base de données a été perdue."));
        } else {
            messages.prepend(
                QStringLiteral("Impossible de joindre le serveur de base de données."));
        }
    }
    return EOdbcError(messages.join(QLatin1Char('\n')), failure);
}

OdbcStatement::OdbcStatement(std::shared_ptr<OdbcLink> link) : m_link(std::move(link))
{
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_link->handle(), &m_stmt)))
        throw m_link->error(SQL_HANDLE_DBC, m_link->handle());
}

OdbcStatement::~OdbcStatement()
{
    SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
}

void OdbcStatement::fail() const
{
    throw m_link->error(SQL_HANDLE_STMT, m_stmt);
}

void OdbcStatement::execute(const QString &sql, const QStringList &values)
{
    // No endless wait: the driver cancels the statement once the time is up.
    SQLSetStmtAttr(m_stmt, SQL_ATTR_QUERY_TIMEOUT, integerAttribute(m_link->queryTimeout()), 0);

    m_parameterText = values;
    m_parameterLength.clear();
    for (const QString &value : std::as_const(m_parameterText))
        m_parameterLength.append(static_cast<SQLLEN>(value.size() * sizeof(SQLWCHAR)));
    for (qsizetype i = 0; i < m_parameterText.size(); ++i) {
        QString &value = m_parameterText[i];
        // Declared as national text so that the server compares it without
        // losing characters outside its code page.
        const SQLULEN columnSize = std::max<SQLULEN>(1, static_cast<SQLULEN>(value.size()));
        const SQLRETURN rc = SQLBindParameter(
            m_stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
            columnSize, 0, value.data(), m_parameterLength[i], &m_parameterLength[i]);
        if (!SQL_SUCCEEDED(rc))
            fail();
    }

    std::vector<SQLWCHAR> text(sql.utf16(), sql.utf16() + sql.size());
    text.push_back(0);
    const SQLRETURN rc =
        SQLExecDirectW(m_stmt, text.data(), static_cast<SQLINTEGER>(text.size() - 1));
    if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc))
        fail();
}
