/*
 * Wraps an in-memory SQLite database and its prepared statements in classes that own their handles
 * and report failures as EDatabaseError. A statement comes from SqliteDatabase::prepare, is bound,
 * then stepped until step() returns false. It needs a reset before it is bound again, because
 * SQLite refuses to bind a statement that is still running.
 */
#include "db/paradox/SqliteDatabase.h"

#include "db/DatabaseError.h"

#include <sqlite3.h>
#include <utility>

namespace {

[[noreturn]] void raise(sqlite3 *db)
{
    throw EDatabaseError(QString::fromUtf8(db ? sqlite3_errmsg(db) : "SQLite"));
}

} // namespace

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
{
}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    // Without this test a self-assignment would finalise the statement and keep the dead handle.
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

void SqliteStatement::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    // Tested first, since a null QVariant can still carry a type.
    if (value.isNull()) {
        rc = sqlite3_bind_null(m_statement, index);
    } else if (value.typeId() == QMetaType::Double) {
        rc = sqlite3_bind_double(m_statement, index, value.toDouble());
    } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        rc = sqlite3_bind_int64(m_statement, index, value.toLongLong());
    } else {
        // The length is in bytes: abc is 3 units, so 6. SQLITE_TRANSIENT makes SQLite copy the
        // text, which is gone before step() runs.
        const QString text = value.toString();
        rc = sqlite3_bind_text16(m_statement, index, text.utf16(), int(text.size() * 2),
                                 SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        raise(sqlite3_db_handle(m_statement));
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    raise(sqlite3_db_handle(m_statement));
}

void SqliteStatement::reset()
{
    // The result only repeats an error step() already raised. A reset keeps the bound values, so
    // they are cleared too, or a parameter left unbound would repeat the previous row's.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

QString SqliteStatement::columnName(int column) const
{
    const void *name = sqlite3_column_name16(m_statement, column);
    return name ? QString::fromUtf16(static_cast<const char16_t *>(name)) : QString();
}

QString SqliteStatement::text(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QString::number(sqlite3_column_int64(m_statement, column));
    case SQLITE_FLOAT:
        // Fifteen digits hide binary rounding: 0.1 + 0.2 reads 0.3, and 1234.0 reads 1234.
        return QString::number(sqlite3_column_double(m_statement, column), 'g', 15);
    default: {
        const void *text = sqlite3_column_text16(m_statement, column);
        const int bytes = sqlite3_column_bytes16(m_statement, column);
        return text ? QString::fromUtf16(static_cast<const char16_t *>(text), bytes / 2)
                    : QString();
    }
    }
}

SqliteDatabase::SqliteDatabase()
{
    if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) !=
        SQLITE_OK) {
        // A failed open usually still leaves a handle, which holds the message and must be closed
        // here, since the destructor does not run when the constructor throws.
        const QString message = errorMessage();
        sqlite3_close_v2(m_db);
        throw EDatabaseError(message);
    }
    // The copy never reaches a file: no other database can be attached.
    sqlite3_limit(m_db, SQLITE_LIMIT_ATTACHED, 0);
    // A double-quoted word that names no column is a string, as in the
    // engine's local SQL ("DATABASE" in the version query).
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
}

SqliteDatabase::~SqliteDatabase()
{
    sqlite3_close_v2(m_db);
}

QString SqliteDatabase::errorMessage() const
{
    return QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "SQLite");
}

void SqliteDatabase::exec(const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied before sqlite3_free releases the buffer it comes from.
        const QString message = QString::fromUtf8(error ? error : "SQLite");
        sqlite3_free(error);
        throw EDatabaseError(message);
    }
}

SqliteStatement SqliteDatabase::prepare(const QString &sql)
{
    sqlite3_stmt *statement = nullptr;
    // With a null tail argument only the first statement in sql is compiled; the rest is ignored.
    if (sqlite3_prepare16_v2(m_db, sql.utf16(), int(sql.size() * 2), &statement, nullptr) !=
        SQLITE_OK)
        raise(m_db);
    return SqliteStatement(statement);
}

QString QuoteIdentifier(const QString &name)
{
    QString quoted = name;
    // Doubled before the outer quotes are added: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
