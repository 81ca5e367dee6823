#include "db/OdbcLink.h"

#include "db/DatabaseError.h"
#include "db/OdbcResultSet.h"

#include <QStringList>
#include <algorithm>
#include <cstdint>

OdbcLink::OdbcLink()
{
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env)))
        throw EDatabaseError(QStringLiteral("Impossible d'initialiser le gestionnaire ODBC"));
    SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc))) {
        const QString message = diagnostics(SQL_HANDLE_ENV, m_env);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        throw EDatabaseError(message);
    }
}

OdbcLink::~OdbcLink()
{
    if (m_connected)
        SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

void OdbcLink::connect(const QByteArray &connectionString, int loginTimeoutSeconds,
                       const QString &secret)
{
    m_secret = secret;
    SQLSetConnectAttr(
        m_dbc, SQL_ATTR_LOGIN_TIMEOUT,
        reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(loginTimeoutSeconds)), 0);
    const SQLRETURN rc = SQLDriverConnect(
        m_dbc, nullptr,
        reinterpret_cast<SQLCHAR *>(const_cast<char *>(connectionString.constData())),
        static_cast<SQLSMALLINT>(connectionString.size()), nullptr, 0, nullptr,
        SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc))
        throw EDatabaseError(diagnostics(SQL_HANDLE_DBC, m_dbc));
    m_connected = true;
}

void OdbcLink::finishStreaming()
{
    if (m_streaming)
        m_streaming->bufferRemainingRows();
}

QString OdbcLink::diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) const
{
    QStringList messages;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER nativeError = 0;
        SQLSMALLINT length = 0;
        std::vector<SQLCHAR> text(1024);
        SQLRETURN rc = SQLGetDiagRec(handleType, handle, record, state, &nativeError, text.data(),
                                     static_cast<SQLSMALLINT>(text.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
            text.resize(static_cast<size_t>(length) + 1);
            rc = SQLGetDiagRec(handleType, handle, record, state, &nativeError, text.data(),
                               static_cast<SQLSMALLINT>(text.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc))
            break;
        QString message = QString::fromUtf8(reinterpret_cast<const char *>(text.data())).trimmed();
        // A driver has no reason to echo the password; should one do it, it stays hidden.
        if (m_secret.size() >= 3)
            message.replace(m_secret, QStringLiteral("****"));
        if (!message.isEmpty() && !messages.contains(message))
            messages.append(message);
    }
    if (messages.isEmpty())
        return QStringLiteral("Erreur du pilote ODBC");
    return messages.join(QLatin1Char('\n'));
}

OdbcStatement::OdbcStatement(std::shared_ptr<OdbcLink> link) : m_link(std::move(link))
{
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_link->handle(), &m_stmt)))
        throw EDatabaseError(m_link->diagnostics(SQL_HANDLE_DBC, m_link->handle()));
}

OdbcStatement::~OdbcStatement()
{
    SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
}

void OdbcStatement::fail() const
{
    throw EDatabaseError(m_link->diagnostics(SQL_HANDLE_STMT, m_stmt));
}

void OdbcStatement::execute(const QString &sql, const QStringList &values)
{
    QByteArray text = sql.toUtf8();
    if (!SQL_SUCCEEDED(SQLPrepare(m_stmt, reinterpret_cast<SQLCHAR *>(text.data()),
                                  static_cast<SQLINTEGER>(text.size()))))
        fail();

    m_parameterText.clear();
    m_parameterLength.clear();
    for (const QString &value : values) {
        m_parameterText.push_back(value.toUtf8());
        m_parameterLength.push_back(static_cast<SQLLEN>(m_parameterText.back().size()));
    }
    for (size_t i = 0; i < m_parameterText.size(); ++i) {
        QByteArray &data = m_parameterText[i];
        // Declared as national text so that the server compares it without
        // losing characters outside its code page.
        const SQLULEN columnSize = std::max<SQLULEN>(1, static_cast<SQLULEN>(values.at(i).size()));
        const SQLRETURN rc = SQLBindParameter(
            m_stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WVARCHAR,
            columnSize, 0, data.data(), static_cast<SQLLEN>(data.size()), &m_parameterLength[i]);
        if (!SQL_SUCCEEDED(rc))
            fail();
    }

    const SQLRETURN rc = SQLExecute(m_stmt);
    if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc))
        fail();
}
