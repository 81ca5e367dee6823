#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The rows of one query, read forward only. A result set may outlive the
// connection that made it (a database disconnected while a query is open):
// destroying it then must stay safe, and using it may raise EDatabaseError.
class ResultSet {
public:
    virtual ~ResultSet() = default;
    // Moves to the next row; false once past the last one (at once when empty).
    virtual bool next() = 0;
    // Index of the column of that name, letter case aside; -1 when absent.
    virtual int columnIndex(const QString &name) const = 0;
    // The current row's value as text; NULL reads as empty.
    virtual QString value(int column) const = 0;
};

using QueryParams = QList<std::pair<QString, QString>>;

// How a row of a table names a file.
enum class NameMatch {
    // The whole value, letter case aside.
    WholeValue,
    // The file-name part of the value (after its last "\", "/" or ":"),
    // letter case aside.
    FileNamePart,
};

// An open connection to one database, made by a driver. Every failure raises
// EDatabaseError with a message that names what is wrong (table, field, driver text).
class Connection {
public:
    Connection() : m_serial(nextSerial()) {}
    virtual ~Connection() = default;

    // Unique for the run, so a dataset can tell that its connection was
    // replaced even when a new one lands at the same address.
    quint64 serial() const { return m_serial; }

    // Runs one SQL text with its named parameters (":name") bound as text,
    // never pasted into the text.
    virtual std::unique_ptr<ResultSet> execute(const QString &sql, const QueryParams &params) = 0;

    // Raises EDatabaseError when the table does not exist.
    virtual void checkTable(const QString &table) = 0;

    // True when some row's field equals value in full; with caseInsensitive,
    // letter case aside (accented letters included).
    virtual bool locate(const QString &table, const QString &field, const QString &value,
                        bool caseInsensitive) = 0;

    // True once the link to the server is known to be gone: nothing more can
    // be asked of this connection, a new one must be opened.
    virtual bool connectionLost() const { return false; }

    // What locate compares when it ignores letter case: two values match
    // exactly when their keys are equal.
    virtual QString locateKey(const QString &value) const;

    // A token of the table's stored rows as they are now: an unchanged token
    // means unchanged rows. nullopt when the driver cannot tell (a server).
    virtual std::optional<QByteArray> tableStamp(const QString &table);

    // True where taking a table's stamp costs a round trip to another
    // machine (tables on a network file system), so that callers space out
    // the stamps they take.
    virtual bool stampsCostRoundTrip() const { return false; }

    // Calls visit with the field's value in every row of the table, in one
    // pass (NULL reads as empty), each value as it is read. A driver that
    // finds the values it has handed on do not count (the table changed
    // while it was read) calls restart, then visits every row again. Returns
    // the table's stamp as it was when the reading began, or nullopt when the
    // driver cannot tell; what was read is that state of the table only if
    // tableStamp still gives the same token afterwards. Raises EDatabaseError
    // for a missing table or field, and for a reading that could not end:
    // what was visited before it does not count.
    virtual std::optional<QByteArray> scanColumn(const QString &table, const QString &field,
                                                 const std::function<void(const QString &)> &visit,
                                                 const std::function<void()> &restart);

    // For each of names, whether some row of the table names it now, asked
    // of the server in one pass over the table for many names at a time and
    // compared as the server compares text. nullopt when the driver cannot
    // ask so (its stamps, or a new reading of the column, then tell).
    virtual std::optional<QList<bool>> referencedNames(const QString &table, const QString &field,
                                                       const QStringList &names, NameMatch match);

private:
    static quint64 nextSerial()
    {
        static std::atomic<quint64> counter{0};
        return ++counter;
    }

    quint64 m_serial;
};
