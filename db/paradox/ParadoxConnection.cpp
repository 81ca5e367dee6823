/*
 * Answers read-only SQL over a folder of Paradox table files by copying the tables a query names
 * into SQLite and running it there. execute learns from SQLite's "no such table" errors and from
 * the authorizer which tables are needed, and has freshTable load or refresh them until nothing is
 * stale. Each copy carries the stamp of the file it came from. Replaced copies wait in
 * m_tablesToDrop, since an open result set may still be reading them. locate searches indexed
 * lookup tables built from the copies, while scanColumn first tries to read the file directly.
 */
#include "db/paradox/ParadoxConnection.h"

#include "common/Common.h"
#include "common/FileDescriptor.h"
#include "common/FileSystem.h"
#include "db/DatabaseError.h"
#include "db/paradox/LocateFold.h"
#include "db/paradox/NetworkFileSystem.h"
#include "db/paradox/ParadoxFieldScan.h"
#include "db/paradox/ParadoxLayout.h"
#include "db/paradox/ParadoxReader.h"
#include "db/paradox/TableCopy.h"
#include "db/paradox/TableFileRead.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// OSTRIVANEL_TABLE_WAIT_MS, when set to a whole number of milliseconds,
// replaces the usual wait (tests that must not wait half a minute).
qint64 initialSettleBound()
{
    bool ok = false;
    // An unset variable or text that is no number leaves ok false, and a negative number is
    // refused too. Zero is accepted.
    const qint64 milliseconds = qEnvironmentVariable("OSTRIVANEL_TABLE_WAIT_MS").toLongLong(&ok);
    return ok && milliseconds >= 0 ? milliseconds : kTableSettleBound.count();
}

// One bound for the whole process, shared by its connections; atomic so that one thread may set it
// while another reads it.
std::atomic<qint64> settleBoundMilliseconds{initialSettleBound()};

// Fills bytes with exactly size bytes from the start of the file, without moving the file offset.
// A file that ends earlier, because it shrank since size was taken, makes this false.
bool readAll(int fd, QByteArray &bytes, qint64 size)
{
    bytes.resize(qsizetype(size));
    qint64 done = 0;
    while (done < size) {
        // pread may return fewer bytes than asked for, so each turn goes on from done.
        const ssize_t count = ::pread(fd, bytes.data() + done, size_t(size - done), off_t(done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

// One reading of a table file's content into copy; problem says what is
// wrong. What the copy itself raises comes out as it is.
TableFileVerdict readTable(int fd, qint64 size, const QString &tableName, TableCopy &copy,
                           QString &problem)
{
    problem.clear();
    QByteArray bytes;
    if (!readAll(fd, bytes, size))
        return TableFileVerdict::Damaged;
    // The reader and the copy can both raise EDatabaseError. This pointer tells them apart: when
    // it is set, the copy failed and the error goes on to the caller; when it is not, the file's
    // bytes are at fault and the error becomes a Damaged verdict with its message.
    std::exception_ptr copyFailure;
    const auto copying = [&](const auto &step) {
        try {
            step();
        } catch (...) {
            copyFailure = std::current_exception();
            throw;
        }
    };
    ParadoxRowReader reader;
    reader.columns = [&](const QList<ParadoxColumn> &columns, int) {
        copying([&] { copy.setColumns(columns); });
    };
    reader.row = [&](const QVariantList &row) { copying([&] { copy.addRow(row); }); };
    try {
        ReadParadoxTableRows(bytes, tableName, BcdDecimals::Significant, reader);
    } catch (const EDatabaseError &error) {
        if (copyFailure)
            throw;
        problem = error.message();
        return TableFileVerdict::Damaged;
    }
    return TableFileVerdict::Read;
}

EDatabaseError tableNotFound(const QString &name)
{
    return EDatabaseError(QStringLiteral("Table introuvable : %1").arg(name));
}

// The rows of one statement, read forward only.
class SqliteResultSet : public ResultSet {
public:
    // Names are taken once, before the first step, so columnIndex works even on a result without
    // rows.
    explicit SqliteResultSet(SqliteStatement statement) : m_statement(std::move(statement))
    {
        for (int i = 0; i < m_statement.columnCount(); ++i)
            m_names.append(m_statement.columnName(i));
    }

    bool next() override
    {
        // Cleared before stepping, so that no values of the last row remain once the end is
        // reached.
        m_row.clear();
        // Stepping a finished statement would run it again.
        if (m_done || !m_statement.step()) {
            m_done = true;
            return false;
        }
        for (int i = 0; i < m_names.size(); ++i)
            m_row.append(m_statement.text(i));
        return true;
    }

    int columnIndex(const QString &name) const override
    {
        // When two columns share a name, the first one wins.
        for (int i = 0; i < m_names.size(); ++i) {
            if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    // A column out of range, such as the -1 of columnIndex, gives a null string, as does a call
    // before the first next().
    QString value(int column) const override { return m_row.value(column); }

private:
    SqliteStatement m_statement;
    QStringList m_names;
    QStringList m_row;
    bool m_done = false;
};

} // namespace

ParadoxConnection::ParadoxConnection(const QByteArray &folder)
    : ParadoxConnection(folder, Options())
{
}

ParadoxConnection::ParadoxConnection(const QByteArray &folder, const Options &options)
    : m_folder(AddBackslash(folder))
{
    struct stat info {};
    if (folder.isEmpty() || ::stat(m_folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw EDatabaseError(QStringLiteral("Répertoire de la base introuvable : %1")
                                 .arg(QFile::decodeName(folder)));
    // Settled once for the life of the connection, so stamps and readings treat the folder the
    // same way. An option given by the caller wins over what the system reports.
    m_networkFileSystem = options.networkFileSystem.value_or(IsOnNetworkFileSystem(m_folder));
}

std::chrono::milliseconds ParadoxConnection::settleBound()
{
    return std::chrono::milliseconds(settleBoundMilliseconds.load());
}

void ParadoxConnection::setSettleBound(std::chrono::milliseconds bound)
{
    settleBoundMilliseconds.store(bound.count());
}

ParadoxConnection::~ParadoxConnection() = default;

// An empty result means the name is refused. "Letters" gives "Letters.db", while "Letters.DB" is
// kept as it is.
QByteArray ParadoxConnection::tableFileName(const QString &name)
{
    // A table is a file of the folder itself, never a path.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)) || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    QString fileName = name;
    if (!fileName.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        fileName += QLatin1String(".db");
    return QFile::encodeName(fileName);
}

QByteArray ParadoxConnection::tableFile(const QString &name) const
{
    const QByteArray fileName = tableFileName(name);
    return fileName.isEmpty() ? QByteArray() : FindFileNoCase(m_folder, fileName);
}

// No stamp means that there is no regular file at path, or that it cannot be looked at.
std::optional<ParadoxConnection::FileStamp> ParadoxConnection::stampOf(const QByteArray &path) const
{
    if (path.isEmpty())
        return std::nullopt;
    struct stat info {};
    bool known = false;
    if (m_networkFileSystem) {
        // A fresh open makes the client check with the server; the state is
        // then asked of the server too.
        const FileDescriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        known = fd.isValid() && FileStateOf(fd.get(), info, true);
    }
    // Reached for local files, and for network ones that could not be opened or asked through the
    // descriptor, for instance without read permission.
    if (!known && ::stat(path.constData(), &info) != 0)
        return std::nullopt;
    // A directory or a pipe with a table's name is no table. O_NONBLOCK above keeps the open from
    // hanging on such a pipe before this test.
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    return stampFromInfo(info);
}

// Stamps of a look-up by path and of a finished reading both come through here, which is what
// makes them comparable.
ParadoxConnection::FileStamp ParadoxConnection::stampFromInfo(const struct stat &info)
{
    FileStamp stamp;
    stamp.size = info.st_size;
    stamp.device = qint64(info.st_dev);
    stamp.inode = qint64(info.st_ino);
    stamp.modifiedSeconds = info.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = info.st_mtim.tv_nsec;
    stamp.changedSeconds = info.st_ctim.tv_sec;
    stamp.changedNanoseconds = info.st_ctim.tv_nsec;
    return stamp;
}

QByteArray ParadoxConnection::stampToken(const QByteArray &path, const FileStamp &stamp)
{
    // Compared, never shown or stored: the stamp's bytes as they are.
    static_assert(sizeof(FileStamp) == 7 * sizeof(qint64));
    // The assertion rules out padding, whose undefined bytes could make equal stamps give
    // different tokens. The token is 56 bytes of stamp followed by the path, and may hold NUL
    // bytes.
    QByteArray token;
    token.reserve(qsizetype(sizeof(FileStamp)) + path.size());
    token.append(reinterpret_cast<const char *>(&stamp), sizeof(FileStamp));
    return token + path;
}

TableFileRead
ParadoxConnection::readAtRest(const QString &name, const QByteArray &path,
                              const std::function<TableFileVerdict(int, const struct stat &)> &read)
{
    const QString key = AsciiLower(name);
    std::chrono::milliseconds bound = settleBound();
    // The wait is counted in all: a table given up on a moment ago, which
    // another road to it asks for again, is read once more, not waited for again.
    const auto gaveUp = m_gaveUpAt.find(key);
    // With a bound of 1000 ms, a request 400 ms after giving up gets a bound of zero, while one
    // 1200 ms after gets the full bound again.
    if (gaveUp != m_gaveUpAt.end() && std::chrono::steady_clock::now() - gaveUp->second < bound)
        bound = std::chrono::milliseconds::zero();
    try {
        TableFileRead file = ReadTableFileAtRest(path, name, bound, m_networkFileSystem, read);
        // A return of any verdict clears the mark, so that the next change to the table is given
        // the full wait.
        m_gaveUpAt.erase(key);
        return file;
    } catch (const EDatabaseError &) {
        // Taken after the wait has ended, so the time spent waiting does not count against the
        // pause.
        m_gaveUpAt[key] = std::chrono::steady_clock::now();
        throw;
    }
}

// Gives the loaded copy of a table, reading the file again when its stamp differs. The reference
// is to the entry in m_tables and ends with it. *reloaded tells a caller that an earlier copy was
// replaced; a first load leaves it false.
ParadoxConnection::LoadedTable &ParadoxConnection::freshTable(const QString &name, bool *reloaded)
{
    if (reloaded)
        *reloaded = false;
    const QString key = AsciiLower(name);
    auto loaded = m_tables.find(key);
    // A file that cannot be stamped compares unequal as well, and so goes on to the search and
    // reading below.
    if (loaded != m_tables.end() && stampOf(loaded->second.path) == loaded->second.stamp)
        return loaded->second;

    const bool wasLoaded = loaded != m_tables.end();
    // A table keeps the spelling under which it was first loaded, whatever letter case later
    // requests use.
    const QString sqlName = wasLoaded ? loaded->second.sqlName : name;
    const QByteArray path = tableFile(name);
    // Each reading makes its own copy; only the one that counts is kept.
    std::optional<TableCopy> copy;
    LoadedTable table;
    table.sqlName = sqlName;
    table.path = path;
    QString problem;
    const TableFileRead file =
        path.isEmpty() ? TableFileRead()
                       : readAtRest(name, path, [&](int fd, const struct stat &info) {
                             copy.reset();
                             // A new number for each attempt, even a failed one, keeps data names
                             // from clashing with copies still waiting to be dropped. Number 7
                             // gives "ostrivanel_data_7".
                             table.id = m_nextId++;
                             table.dataName = QStringLiteral("ostrivanel_data_%1").arg(table.id);
                             copy.emplace(m_db, sqlName, table.dataName, m_tablesToDrop);
                             return readTable(fd, info.st_size, sqlName, *copy, problem);
                         });
    if (!file.found) {
        copy.reset();
        // Never answer from the copy of a table whose file is gone.
        if (wasLoaded) {
            dropCopy(loaded->second);
            m_tables.erase(loaded);
            dropUnusedCopies();
        }
        throw tableNotFound(name);
    }
    // m_tables is still untouched here: an earlier copy keeps its old stamp, so the next request
    // compares again instead of taking the failed reading as current.
    if (file.verdict != TableFileVerdict::Read)
        throw EDatabaseError(problem.isEmpty() ? QStringLiteral("Lecture impossible : %1").arg(name)
                                               : problem);
    if (copy->columns().isEmpty())
        throw EDatabaseError(QStringLiteral("Aucun champ lisible dans la table %1").arg(sqlName));

    // The stamp comes from the state the reading itself reported, not from a new look at the file.
    // A change made since then shows as a difference at the next call.
    table.stamp = stampFromInfo(file.info);
    keep(key, std::move(table), *copy);
    if (reloaded)
        *reloaded = wasLoaded;
    return m_tables.at(key);
}

// Removes the view at once but only queues the data and lookup tables. The entry in m_tables is
// left for the caller to erase.
void ParadoxConnection::dropCopy(const LoadedTable &table)
{
    m_db.exec(QStringLiteral("DROP VIEW IF EXISTS %1").arg(QuoteIdentifier(table.sqlName)));
    m_keyByDataName.erase(AsciiLower(table.dataName));
    for (const auto &lookup : table.lookups)
        m_tablesToDrop.append(lookup.second);
    m_tablesToDrop.append(table.dataName);
}

// Tries each queued name and keeps those that fail for a later call, so a long-lived result set
// delays a drop without failing the request at hand.
void ParadoxConnection::dropUnusedCopies()
{
    QStringList kept;
    for (const QString &name : std::as_const(m_tablesToDrop)) {
        // SQLite refuses to drop a table while any query is still reading.
        try {
            m_db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QuoteIdentifier(name)));
        } catch (const EDatabaseError &) {
            kept.append(name);
        }
    }
    // Replaced only after the loop, which is still walking the old list.
    m_tablesToDrop = kept;
}

void ParadoxConnection::keep(const QString &key, LoadedTable table, TableCopy &copy)
{
    copy.keep();
    table.columns = copy.columns();
    table.unsupportedColumns = copy.unsupportedColumns();
    // The old entry is the only place that holds the names of its lookup tables, so they are
    // queued before the new entry overwrites it.
    const auto previous = m_tables.find(key);
    if (previous != m_tables.end()) {
        for (const auto &lookup : previous->second.lookups)
            m_tablesToDrop.append(lookup.second);
        m_tablesToDrop.append(previous->second.dataName);
        m_keyByDataName.erase(AsciiLower(previous->second.dataName));
    }
    // SQLite reports reads by the name of the data table; this map lets keyOfRead find the way
    // back to the loaded table.
    m_keyByDataName[AsciiLower(table.dataName)] = key;
    m_tables[key] = table;
    dropUnusedCopies();
}

// Built at the first locate on a column and reused afterwards. A reload starts from a new
// LoadedTable without lookups, so a lookup does not outlive the data it was made from.
QString ParadoxConnection::lookupTable(LoadedTable &table, int column)
{
    const auto existing = table.lookups.find(column);
    if (existing != table.lookups.end())
        return existing->second;

    // Each value twice, as it is and case-folded, both indexed: a lookup is
    // one indexed search for a bound value.
    const QString name = QStringLiteral("ostrivanel_lookup_%1_%2").arg(table.id).arg(column);
    const QString quoted = QuoteIdentifier(name);
    // The savepoint makes the build all or nothing: a failure halfway leaves no partly filled
    // table whose name would block the next attempt.
    m_db.exec(QStringLiteral("SAVEPOINT build_lookup"));
    try {
        m_db.exec(QStringLiteral("CREATE TABLE %1 (exact TEXT NOT NULL, folded TEXT NOT NULL)")
                      .arg(quoted));
        // Both statements live inside the try block, so they are gone before the handler rolls
        // back.
        SqliteStatement values = m_db.prepare(
            QStringLiteral("SELECT %1 FROM %2")
                .arg(QuoteIdentifier(table.columns[column]), QuoteIdentifier(table.dataName)));
        SqliteStatement insert =
            m_db.prepare(QStringLiteral("INSERT INTO %1 VALUES (?1, ?2)").arg(quoted));
        while (values.step()) {
            const QString value = values.text(0);
            insert.bind(1, value);
            // Folded by the same function that locate applies to the value it looks for; with two
            // different foldings, equal values would be missed.
            insert.bind(2, FoldForLocate(value));
            insert.step();
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            insert.reset();
        }
        // Indexes come after the rows, since building them once costs less than updating them at
        // each insert.
        m_db.exec(QStringLiteral("CREATE INDEX %1 ON %2 (exact)")
                      .arg(QuoteIdentifier(name + QLatin1String("_exact")), quoted));
        m_db.exec(QStringLiteral("CREATE INDEX %1 ON %2 (folded)")
                      .arg(QuoteIdentifier(name + QLatin1String("_folded")), quoted));
        m_db.exec(QStringLiteral("RELEASE build_lookup"));
    } catch (...) {
        // ROLLBACK TO undoes the work but leaves the savepoint open; RELEASE then closes it.
        m_db.exec(QStringLiteral("ROLLBACK TO build_lookup"));
        m_db.exec(QStringLiteral("RELEASE build_lookup"));
        throw;
    }
    // Recorded only once the build is complete, so that a failed one is tried again.
    table.lookups[column] = name;
    return name;
}

// Turns a name reported by the authorizer, either a table's own or that of its data table, into
// its key in m_tables. A null string means that it is neither, as for SQLite's own schema table.
QString ParadoxConnection::keyOfRead(const QString &name) const
{
    const QString key = AsciiLower(name);
    if (m_tables.find(key) != m_tables.end())
        return key;
    const auto owner = m_keyByDataName.find(key);
    return owner != m_keyByDataName.end() ? owner->second : QString();
}

// Does not return; callers go on as if the field existed. All loaded tables are searched, since
// the caller passes no table, and a field of an unsupported type gets its own message.
void ParadoxConnection::raiseMissingField(const QString &field) const
{
    for (const auto &table : m_tables) {
        if (table.second.unsupportedColumns.contains(field, Qt::CaseInsensitive))
            throw EDatabaseError(
                QStringLiteral("Type de champ non pris en charge : %1").arg(field));
    }
    throw EDatabaseError(QStringLiteral("Champ introuvable : %1").arg(field));
}

void ParadoxConnection::checkTable(const QString &table)
{
    freshTable(table);
}

bool ParadoxConnection::locate(const QString &table, const QString &field, const QString &value,
                               bool caseInsensitive)
{
    dropUnusedCopies();
    LoadedTable &loaded = freshTable(table);
    const auto found =
        std::find_if(loaded.columns.cbegin(), loaded.columns.cend(), [&](const QString &name) {
            return name.compare(field, Qt::CaseInsensitive) == 0;
        });
    // The line after this counts on raiseMissingField throwing, as found then points at no column.
    if (found == loaded.columns.cend())
        raiseMissingField(field);
    const QString lookup = lookupTable(loaded, int(found - loaded.columns.cbegin()));
    SqliteStatement statement = m_db.prepare(
        QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?1 LIMIT 1")
            .arg(QuoteIdentifier(lookup), QLatin1String(caseInsensitive ? "folded" : "exact")));
    statement.bind(1, caseInsensitive ? FoldForLocate(value) : value);
    return statement.step();
}

std::optional<QByteArray> ParadoxConnection::tableStamp(const QString &table)
{
    // Asked before every file a walk disposes of: the file found last time is
    // looked at first (one look-up, whatever the letter case of its name), and
    // the folder searched again only once it is gone.
    QByteArray &path = m_stampedFiles[table];
    // A table asked about for the first time has an empty path here, which gives no stamp and so
    // leads to the folder search.
    std::optional<FileStamp> stamp = stampOf(path);
    if (!stamp) {
        path = tableFile(table);
        stamp = stampOf(path);
    }
    // A table file that is gone has a token of its own, unlike any stamp.
    return stamp ? stampToken(path, *stamp) : QByteArrayLiteral("-");
}

// Returns the token of the file state the values came from, or nullopt when they came through the
// copy. visit may see values that are later withdrawn, so the caller has to discard everything
// collected when restart is called.
std::optional<QByteArray>
ParadoxConnection::scanColumn(const QString &table, const QString &field,
                              const std::function<void(const QString &)> &visit,
                              const std::function<void()> &restart)
{
    // Values go on as each block is read, so that a table of a million rows
    // is never held; a reading that does not count is undone by restart.
    bool visited = false;
    const auto visitValue = [&](const QString &value) {
        visited = true;
        visit(value);
    };
    // restart is called only when something was visited since the last one.
    const auto undoVisits = [&] {
        if (visited)
            restart();
        visited = false;
    };
    const QByteArray path = tableFile(table);
    if (!path.isEmpty()) {
        const TableFileRead file = readAtRest(table, path, [&](int fd, const struct stat &info) {
            // The callback can run more than once for one request, and each run begins at the
            // first row again.
            undoVisits();
            switch (ScanParadoxTextField(fd, info.st_size, field, visitValue)) {
            case FieldScan::Scanned:
                return TableFileVerdict::Read;
            case FieldScan::Declined:
                return TableFileVerdict::Declined;
            case FieldScan::Refused:
                break;
            }
            return TableFileVerdict::Damaged;
        });
        // Only a reading that no change disturbed stands.
        if (file.found && file.verdict == TableFileVerdict::Read)
            return stampToken(path, stampFromInfo(file.info));
    }
    // Clears what a last, rejected reading passed on, or the values would be visited twice.
    undoVisits();
    // The copy reads what the scan leaves, and raises what a query would.
    Connection::scanColumn(table, field, visit, restart);
    return std::nullopt;
}

// SQLite calls this while it prepares a statement, with self being the connection given to
// sqlite3_set_authorizer. It notes the tables read and refuses what is not part of a query.
int ParadoxConnection::authorize(void *self, int action, const char *first, const char *,
                                 const char *, const char *view)
{
    auto *connection = static_cast<ParadoxConnection *>(self);
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ:
        if (first)
            connection->m_tablesRead.append(QString::fromUtf8(first));
        // A read through a view reports the data table first and the view here. Both lead to the
        // same key, and execute checks each key once.
        if (view)
            connection->m_tablesRead.append(QString::fromUtf8(view));
        return SQLITE_OK;
    default:
        // Queries read; nothing else runs on the copy.
        connection->m_denied = true;
        return SQLITE_DENY;
    }
}

std::unique_ptr<ResultSet> ParadoxConnection::execute(const QString &sql, const QueryParams &params)
{
    if (sql.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Requête SQL vide"));
    dropUnusedCopies();

    const QLatin1String noTable("no such table: ");
    const QLatin1String noColumn("no such column: ");
    // Each round copies at most one more table or refreshes changed ones.
    for (int round = 0; round < 64; ++round) {
        m_tablesRead.clear();
        m_denied = false;
        sqlite3_stmt *raw = nullptr;
        const void *tail = nullptr;
        // Set only around the preparation: freshTable writes its copies through the same database
        // handle and would be denied.
        sqlite3_set_authorizer(m_db.handle(), &ParadoxConnection::authorize, this);
        const int rc =
            sqlite3_prepare16_v2(m_db.handle(), sql.utf16(), int(sql.size() * 2), &raw, &tail);
        sqlite3_set_authorizer(m_db.handle(), nullptr, nullptr);
        SqliteStatement statement(raw);

        if (rc != SQLITE_OK) {
            const QString message = m_db.errorMessage();
            // Writing to a copy's view fails before the authorizer is asked.
            if (m_denied || message.startsWith(QLatin1String("cannot modify ")))
                throw EDatabaseError(
                    QStringLiteral("Seules les requêtes de lecture sont permises"));
            if (message.startsWith(noTable)) {
                QString name = message.mid(noTable.size());
                if (name.startsWith(QLatin1String("main."), Qt::CaseInsensitive))
                    name = name.mid(5);
                // Throws when the folder has no such table, which ends the loop.
                freshTable(name);
                continue;
            }
            if (message.startsWith(noColumn))
                raiseMissingField(message.mid(noColumn.size()));
            throw EDatabaseError(message);
        }
        // SQLite reports success without a statement for text that holds only comments.
        if (!raw)
            throw EDatabaseError(QStringLiteral("Requête SQL vide"));
        const auto *end = static_cast<const char16_t *>(tail);
        // tail points into the buffer of sql, so the difference counts UTF-16 units. For "SELECT
        // 1; SELECT 2" it is 9, and the " SELECT 2" left over is refused.
        const auto consumed = end ? end - reinterpret_cast<const char16_t *>(sql.utf16()) : 0;
        if (end && !sql.mid(consumed).trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("Une seule instruction SQL par requête"));

        bool reloaded = false;
        const QStringList tablesRead = m_tablesRead;
        QSet<QString> checked;
        for (const QString &name : tablesRead) {
            const QString key = keyOfRead(name);
            if (key.isEmpty() || checked.contains(key))
                continue;
            checked.insert(key);
            bool changed = false;
            freshTable(m_tables.at(key).sqlName, &changed);
            reloaded = reloaded || changed;
        }
        // The statement was prepared against the copy just replaced and would read its old rows,
        // so it is prepared again.
        if (reloaded)
            continue;

        for (int i = 1; i <= sqlite3_bind_parameter_count(raw); ++i) {
            const char *rawName = sqlite3_bind_parameter_name(raw, i);
            // SQLite gives the name with its prefix, as in ":id", and the first character is
            // skipped. A bare "?" has no name, matches nothing and ends in the error below.
            const QString name = rawName ? QString::fromUtf8(rawName + 1) : QString();
            const auto param = std::find_if(params.cbegin(), params.cend(), [&](const auto &p) {
                return !name.isEmpty() && p.first.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (param == params.cend())
                throw EDatabaseError(
                    QStringLiteral("Aucune valeur pour le paramètre '%1'").arg(name));
            statement.bind(i, param->second);
        }
        // Rows are fetched as the caller asks for them, from the copy; later changes to the file
        // do not reach this result.
        return std::make_unique<SqliteResultSet>(std::move(statement));
    }
    throw EDatabaseError(QStringLiteral("Trop de tables dans la requête"));
}

std::unique_ptr<Connection> OpenParadoxConnection(const QString &folder)
{
    return std::make_unique<ParadoxConnection>(QFile::encodeName(folder));
}
