#pragma once

#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

// One prepared SQLite statement; finalised when destroyed. It may outlive
// its SqliteDatabase: SQLite keeps the closed database alive until then.
class SqliteStatement {
public:
    SqliteStatement() = default;
    explicit SqliteStatement(sqlite3_stmt *statement) : m_statement(statement) {}
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    sqlite3_stmt *handle() const { return m_statement; }

    // Index 1 is the first parameter. A null QVariant binds NULL.
    void bind(int index, const QVariant &value);
    // True on a row, false when done; raises EDatabaseError on an error.
    bool step();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    // The current row's value as text: NULL is empty, a whole real has no decimals.
    QString text(int column) const;

private:
    sqlite3_stmt *m_statement = nullptr;
};

// A private in-memory SQLite database that cannot attach files.
class SqliteDatabase {
public:
    SqliteDatabase();
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    sqlite3 *handle() const { return m_db; }
    QString errorMessage() const;

    // Runs statements that return no rows; raises EDatabaseError.
    void exec(const QString &sql);
    // Raises EDatabaseError with SQLite's message.
    SqliteStatement prepare(const QString &sql);

private:
    sqlite3 *m_db = nullptr;
};

// Quotes a name for use as an SQL identifier.
QString QuoteIdentifier(const QString &name);
