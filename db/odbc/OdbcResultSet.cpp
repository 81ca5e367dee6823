/*
 * Serves the rows of an executed statement as text, one at a time and forward only. While rows
 * remain on the server the object is registered with the link, so that finishStreaming() can have
 * it pull them into memory before another statement runs. next() therefore looks at the buffered
 * rows first, then at an error kept from the buffering, and only then asks the driver. release()
 * ends both the registration and the statement.
 */
#include "db/odbc/OdbcResultSet.h"

#include "db/DatabaseError.h"
#include "db/odbc/OdbcLink.h"
#include "db/odbc/OdbcSql.h"

#include <vector>

// m_link is declared before m_statement and so is initialised first, while statement still holds
// its pointer.
OdbcResultSet::OdbcResultSet(std::unique_ptr<OdbcStatement> statement)
    : m_link(statement->link()), m_statement(std::move(statement))
{
    const SQLHSTMT stmt = m_statement->handle();
    SQLSMALLINT columns = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns)))
        m_statement->fail();
    for (SQLUSMALLINT column = 1; column <= columns; ++column) {
        std::vector<SQLWCHAR> name(256);
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT dataType = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        SQLRETURN rc =
            SQLDescribeColW(stmt, column, name.data(), static_cast<SQLSMALLINT>(name.size()),
                            &nameLength, &dataType, &size, &digits, &nullable);
        // 256 units hold a name of 255 characters; one of 300 is asked for again with 301.
        if (SQL_SUCCEEDED(rc) && nameLength >= static_cast<SQLSMALLINT>(name.size())) {
            name.resize(static_cast<size_t>(nameLength) + 1);
            rc = SQLDescribeColW(stmt, column, name.data(), static_cast<SQLSMALLINT>(name.size()),
                                 &nameLength, &dataType, &size, &digits, &nullable);
        }
        if (!SQL_SUCCEEDED(rc))
            m_statement->fail();
        m_columnNames.append(QString::fromUtf16(reinterpret_cast<const char16_t *>(name.data())));
        m_fixedText.append(OdbcSql::isFixedWidthText(dataType));
    }
    // A statement without columns, such as an INSERT, has no rows to read and frees the link at
    // once. Registering is the last step, so a constructor that throws leaves no dangling pointer
    // in the link.
    if (columns == 0)
        release();
    else
        m_link->setStreaming(this);
}

OdbcResultSet::~OdbcResultSet()
{
    release();
}

// May run several times: at the end of the rows, after buffering and in the destructor. The
// registration is cleared only if it is this object's own, as another result set may have taken
// its place.
void OdbcResultSet::release()
{
    if (m_link->streaming() == this)
        m_link->setStreaming(nullptr);
    m_statement.reset();
}

bool OdbcResultSet::next()
{
    if (!m_buffered.empty()) {
        m_row = std::move(m_buffered.front());
        m_buffered.pop_front();
        return true;
    }
    // From here on value() reads as empty unless a new row arrives.
    m_row.clear();
    if (m_pendingError) {
        // Copied out first, since the reset destroys the stored text. The error is raised once; as
        // buffering released the statement, the call after it returns false.
        const QString message = *m_pendingError;
        m_pendingError.reset();
        throw EDatabaseError(message);
    }
    if (!m_statement)
        return false;
    std::optional<QStringList> row = fetchRow();
    if (!row) {
        release();
        return false;
    }
    m_row = std::move(*row);
    return true;
}

// Keeps a database error instead of throwing it, because the caller is about to run an unrelated
// statement. If the fetch of row 5 fails, next() still delivers the rows up to 4 and then raises
// the error.
void OdbcResultSet::bufferRemainingRows()
{
    try {
        while (m_statement) {
            std::optional<QStringList> row = fetchRow();
            if (!row)
                break;
            m_buffered.push_back(std::move(*row));
        }
    } catch (const EDatabaseError &error) {
        m_pendingError = error.message();
    }
    release();
}

// Returns one row, or nothing at the end of the rows. A link already given up throws at once
// rather than waiting out the timeout again.
std::optional<QStringList> OdbcResultSet::fetchRow()
{
    if (m_statement->link()->gaveUpForTimeout())
        throw m_statement->link()->timeoutError();
    SQLRETURN rc = SQL_ERROR;
    {
        const OdbcLink::Wait wait(*m_statement->link());
        rc = SQLFetch(m_statement->handle());
    }
    if (rc == SQL_NO_DATA) {
        // An error that cut the rows short can be told only by the step to
        // the next result: the rows read so far are then not all there are.
        SQLRETURN more = SQL_ERROR;
        {
            const OdbcLink::Wait wait(*m_statement->link());
            more = SQLMoreResults(m_statement->handle());
        }
        if (more != SQL_NO_DATA && !SQL_SUCCEEDED(more))
            m_statement->fail();
        // Rows of a further result are not read; both callers release the statement next.
        return std::nullopt;
    }
    if (!SQL_SUCCEEDED(rc))
        m_statement->fail();
    QStringList row;
    // Left to right, the order in which ODBC drivers commonly require SQLGetData to be called.
    for (int column = 0; column < columnCount(); ++column)
        row.append(readColumn(column));
    return row;
}

// Reads a value in parts of at most 2047 characters, the 2048th unit being the NUL: 5000
// characters arrive as 2047, 2047 and 906.
QString OdbcResultSet::readColumn(int column)
{
    QString text;
    SQLWCHAR chunk[2048];
    constexpr SQLLEN chunkUnits = sizeof chunk / sizeof(SQLWCHAR);
    for (;;) {
        SQLLEN length = 0;
        const SQLRETURN rc =
            SQLGetData(m_statement->handle(), static_cast<SQLUSMALLINT>(column + 1), SQL_C_WCHAR,
                       chunk, sizeof chunk, &length);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            m_statement->fail();
        if (length == SQL_NULL_DATA)
            return {};
        // length is in bytes, without the NUL, and tells what was left before this call. 4094
        // bytes just fit in the 4096 of the chunk; 4096 do not. The return code alone would not
        // do, as it can carry other warnings.
        const bool truncated = rc == SQL_SUCCESS_WITH_INFO &&
                               (length == SQL_NO_TOTAL || length >= SQLLEN(sizeof chunk));
        const auto *units = reinterpret_cast<const char16_t *>(chunk);
        if (!truncated) {
            text.append(QStringView(units, length / SQLLEN(sizeof(SQLWCHAR))));
            break;
        }
        // The driver ends each part with a NUL; the rest comes with the next call.
        text.append(QStringView(units, chunkUnits - 1));
    }
    // Blanks are removed only from the assembled value, since those at the end of a part may lie
    // in the middle of the text.
    return m_fixedText.at(column) ? OdbcSql::withoutPadding(text) : text;
}

// Of several columns with the same name the first one wins. The -1 of an unknown name may be
// passed to value(), which then returns an empty text.
int OdbcResultSet::columnIndex(const QString &name) const
{
    for (int column = 0; column < columnCount(); ++column) {
        if (m_columnNames.at(column).compare(name, Qt::CaseInsensitive) == 0)
            return column;
    }
    return -1;
}

// The test is against the current row, so a call before the first next() or after the last row
// also gives an empty text.
QString OdbcResultSet::value(int column) const
{
    if (column < 0 || column >= m_row.size())
        return {};
    return m_row.at(column);
}

bool OdbcResultSet::isFixedText(int column) const
{
    return column >= 0 && column < m_fixedText.size() && m_fixedText.at(column);
}
