/*
 * Holds one ODBC connection, runs statements on it and turns failed calls into EOdbcError.
 * connect() comes first: besides logging in, it finds the driver's socket, which the timeout
 * needs. A Wait held around a blocking call arms a watchdog thread, and past the deadline that
 * thread shuts the socket down so that the call comes back with a failure. error() then collects
 * that signal, marks the link as given up and stores the message, which execute() throws again
 * without asking the server.
 */
#include "db/odbc/OdbcLink.h"

#include "db/DatabaseError.h"

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

// How long past the query timeout a server that ignores the cancel is given.
constexpr std::chrono::milliseconds kCancelGrace{500};

// The inode goes with the descriptor because the system reuses descriptor numbers: descriptor 9
// closed and opened again is another socket with the same number.
struct OpenSocket {
    int fd;
    ino_t inode;
    bool operator==(const OpenSocket &) const = default;
};

// The process's open sockets that are connected to a network peer.
std::vector<OpenSocket> networkSockets()
{
    std::vector<OpenSocket> sockets;
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return sockets;
    // The listing includes the descriptor that opendir() itself holds, which is skipped below. "."
    // and ".." drop out because they do not parse as numbers.
    const int own = ::dirfd(folder);
    while (const dirent *entry = ::readdir(folder)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end || fd == own)
            continue;
        struct stat info {};
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        // getpeername() fails on sockets that listen or are not connected, and the family test
        // drops Unix-domain sockets.
        if (::fstat(int(fd), &info) == 0 && S_ISSOCK(info.st_mode) &&
            ::getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &length) == 0 &&
            (peer.ss_family == AF_INET || peer.ss_family == AF_INET6))
            sockets.push_back({int(fd), info.st_ino});
    }
    ::closedir(folder);
    return sockets;
}

// ODBC takes integer attributes in its pointer argument, by value. A negative number becomes 0,
// which ODBC reads as no time limit.
SQLPOINTER integerAttribute(int value)
{
    return reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(std::max(0, value)));
}

} // namespace

OdbcLink::OdbcLink()
{
    // A constructor that throws gets no destructor call, so each failure path here has to free
    // what it allocated.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env)))
        throw EDatabaseError(QStringLiteral("Impossible d'initialiser le gestionnaire ODBC"));
    // The driver manager wants the version declared before it allocates a connection handle.
    SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc))) {
        // The diagnostics live on the environment handle, so they are read before it is freed.
        const EOdbcError failure = error(SQL_HANDLE_ENV, m_env);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        throw failure;
    }
}

// Ends the link's socket once a call has waited past the query timeout and
// the grace given to the cancel.
struct OdbcLink::Watchdog {
    using Clock = std::chrono::steady_clock;

    explicit Watchdog(OdbcLink &link) : link(link), thread([this] { run(); }) {}
    ~Watchdog()
    {
        {
            // quit is set under the mutex, so the thread cannot miss it between testing it and
            // going to sleep.
            const std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_one();
        thread.join();
    }

    // Starts the clock for one driver call. With a limit of 30.5 s, a call armed at 0 s and ended
    // at 1 s leaves the thread asleep until 30.5 s; if another was armed at 10 s, the thread then
    // finds the deadline at 40.5 s and sleeps again. Quick statements thus cost no wake-up each.
    void arm(std::chrono::milliseconds limit)
    {
        bool idle = false;
        {
            const std::lock_guard lock(mutex);
            since = Clock::now();
            this->limit = limit;
            busy = true;
            idle = sleepingIdle;
        }
        // A thread waiting for an earlier deadline looks again by itself.
        if (idle)
            wake.notify_one();
    }
    // Does not wake the thread, which finds busy cleared when its old deadline comes. Since the
    // thread fires with the mutex held, the socket is not shut down after this returns, until the
    // next arm().
    void disarm()
    {
        const std::lock_guard lock(mutex);
        busy = false;
    }
    // True once after the socket was ended.
    bool takeFired()
    {
        const std::lock_guard lock(mutex);
        return std::exchange(fired, false);
    }

    // The mutex is held except while sleeping. Each wake-up, spurious ones included, goes back to
    // the loop's tests, so nothing is concluded from the wake-up itself.
    void run()
    {
        std::unique_lock lock(mutex);
        while (!quit) {
            if (!busy) {
                sleepingIdle = true;
                wake.wait(lock);
                sleepingIdle = false;
                continue;
            }
            const Clock::time_point deadline = since + limit;
            if (Clock::now() >= deadline) {
                fired = true;
                // Cleared so that one arm() fires at most once.
                busy = false;
                link.endSocket();
                continue;
            }
            wake.wait_until(lock, deadline);
        }
    }

    OdbcLink &link;
    std::mutex mutex;
    std::condition_variable wake;
    Clock::time_point since;
    std::chrono::milliseconds limit{0};
    bool busy = false;
    bool sleepingIdle = false;
    bool fired = false;
    bool quit = false;
    // Declared last so that the mutex, the condition and the flags exist before run() starts using
    // them.
    std::thread thread;
};

// Without a known socket or a positive timeout there is nothing to end or no deadline, so no
// thread is started. Otherwise the thread starts with the first wait and serves the later ones; a
// query timeout of 30 gives a deadline of 30.5 s.
OdbcLink::Wait::Wait(OdbcLink &link) : m_link(link)
{
    if (m_link.m_socket < 0 || m_link.m_queryTimeout <= 0)
        return;
    if (!m_link.m_watchdog)
        m_link.m_watchdog = std::make_unique<Watchdog>(m_link);
    m_link.m_watchdog->arm(std::chrono::seconds(m_link.m_queryTimeout) + kCancelGrace);
}

// Leaves the fired flag as it is: error() reads it after the wait is over.
OdbcLink::Wait::~Wait()
{
    if (m_link.m_watchdog)
        m_link.m_watchdog->disarm();
}

// The descriptor may have been closed and reused since connect(); a different inode means it is no
// longer the driver's, and it is left alone. shutdown() wakes a blocked read but leaves the
// descriptor open, so closing it remains the driver's business.
void OdbcLink::endSocket()
{
    struct stat info {};
    if (m_socket >= 0 && ::fstat(m_socket, &info) == 0 && info.st_ino == m_socketInode)
        ::shutdown(m_socket, SHUT_RDWR);
}

OdbcLink::~OdbcLink()
{
    // The thread uses this object and its socket, so it is joined before anything else goes. ODBC
    // then requires the order disconnect, connection handle, environment handle.
    m_watchdog.reset();
    if (m_connected)
        SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

void OdbcLink::connect(const QString &connectionString, int loginTimeoutSeconds,
                       const QString &secret)
{
    // Stored before the attempt, so that the messages of a failed login are already masked.
    m_secret = secret;
    m_loginTimeout = loginTimeoutSeconds;
    SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, integerAttribute(loginTimeoutSeconds), 0);
    // Taken before the login so that the new socket shows up as the difference: descriptors 5 and
    // 7 before, 5, 7 and 9 after, give 9.
    const std::vector<OpenSocket> before = networkSockets();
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
    // Set only after success: until then error() words a failure as a login that failed and does
    // not mark the link lost.
    m_connected = true;
    // The one network socket that the connection opened is the driver's.
    std::vector<OpenSocket> opened;
    for (const OpenSocket &socket : networkSockets()) {
        if (std::find(before.begin(), before.end(), socket) == before.end())
            opened.push_back(socket);
    }
    // With no new socket (a database in a local file) or several (another thread connecting
    // meanwhile), m_socket stays -1 and Wait arms nothing.
    if (opened.size() == 1) {
        m_socket = opened.front().fd;
        m_socketInode = opened.front().inode;
    }
}

QString OdbcLink::dbmsName() const
{
    SQLWCHAR name[128] = {};
    SQLSMALLINT length = 0;
    // The buffer size is given in bytes here, unlike the diagnostic calls below, which count
    // characters.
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

// An empty secret returns early, since replacing an empty text would put the mask between all the
// letters.
QString OdbcLink::masked(QString message) const
{
    // A driver or a server has no reason to quote the password; should one do
    // it, it stays hidden, however short, in any letter case, and also as the
    // bytes of its UTF-8 read as Latin-1 (how a confused server would echo it).
    if (m_secret.isEmpty())
        return message;
    const QString mask = QStringLiteral("****");
    message.replace(m_secret, mask, Qt::CaseInsensitive);
    // For example "é" is the bytes C3 A9 in UTF-8, which read as "Ã©" in Latin-1. A plain ASCII
    // secret comes out unchanged and needs no second pass.
    const QString misread = QString::fromLatin1(m_secret.toUtf8());
    if (misread != m_secret)
        message.replace(misread, mask, Qt::CaseInsensitive);
    return message;
}

QList<OdbcDiagnostic> OdbcLink::diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) const
{
    QList<OdbcDiagnostic> records;
    // Records are numbered from 1, and the loop ends when the driver has no record of that number.
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER nativeError = 0;
        SQLSMALLINT length = 0;
        std::vector<SQLWCHAR> text(1024);
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &nativeError, text.data(),
                                      static_cast<SQLSMALLINT>(text.size()), &length);
        // length counts characters without the closing NUL, so 1024 units hold 1023. A message of
        // 1500 is cut, and the same record is read again into 1501 units.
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

// Changes the link as well as describing the failure: it consumes the watchdog's signal and may
// set m_lost and the stored timeout message. Call it once per failure, before another call on the
// handle replaces its diagnostics.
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
    // A link given up for a server silent past the timeout timed out.
    if (m_watchdog && m_watchdog->takeFired()) {
        // Overrides the classification, because a socket shut down on this side looks to the
        // driver like a lost connection.
        failure = OdbcFailure::Timeout;
        m_lost = true;
    }
    // Whatever words the driver chose, a link it now holds dead was lost.
    if (m_connected && failure != OdbcFailure::Timeout && driverHoldsDead())
        failure = OdbcFailure::ConnectionLost;
    if (failure == OdbcFailure::Timeout) {
        if (!m_connected) {
            messages.prepend(QStringLiteral("Le serveur de base de données n'a pas répondu à la "
                                            "connexion dans le délai imparti (%1 s).")
                                 .arg(m_loginTimeout));
        } else {
            messages.prepend(
                QStringLiteral("Le serveur de base de données n'a pas répondu en %1 s.")
                    .arg(m_queryTimeout));
            // Also reached when the driver itself reports the timeout, not just when the watchdog
            // fired.
            m_gaveUpForTimeout = true;
            m_lost = true;
            m_timeoutMessage = messages.join(QLatin1Char('\n'));
        }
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

// Meaningful only once gaveUpForTimeout() is true; before that the stored message is empty.
EOdbcError OdbcLink::timeoutError() const
{
    return EOdbcError(m_timeoutMessage, OdbcFailure::Timeout);
}

// On failure there is no statement handle to ask, so the diagnostics come from the connection.
OdbcStatement::OdbcStatement(std::shared_ptr<OdbcLink> link) : m_link(std::move(link))
{
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_link->handle(), &m_stmt)))
        throw m_link->error(SQL_HANDLE_DBC, m_link->handle());
}

// The body runs before m_link is released, so the statement handle goes while its connection still
// exists, even if this was the last holder.
OdbcStatement::~OdbcStatement()
{
    SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
}

void OdbcStatement::fail() const
{
    throw m_link->error(SQL_HANDLE_STMT, m_stmt);
}

// Does not read a streaming result set to its end; on a driver with one pending result the caller
// calls finishStreaming() first.
void OdbcStatement::execute(const QString &sql, const QStringList &values)
{
    if (m_link->gaveUpForTimeout())
        throw m_link->timeoutError();
    // No endless wait: the driver cancels the statement once the time is up.
    SQLSetStmtAttr(m_stmt, SQL_ATTR_QUERY_TIMEOUT, integerAttribute(m_link->queryTimeout()), 0);

    m_parameterText = values;
    // The lengths are all appended before the first binding: a later append could move the list
    // and leave the driver with stale addresses.
    m_parameterLength.clear();
    for (const QString &value : std::as_const(m_parameterText))
        m_parameterLength.append(static_cast<SQLLEN>(value.size() * sizeof(SQLWCHAR)));
    for (qsizetype i = 0; i < m_parameterText.size(); ++i) {
        QString &value = m_parameterText[i];
        // Declared as national text so that the server compares it without
        // losing characters outside its code page.
        const SQLULEN columnSize = std::max<SQLULEN>(1, static_cast<SQLULEN>(value.size()));
        // Markers count from 1 and lengths are in bytes: "abc" is bound as 3 characters and 6
        // bytes. An empty value is declared 1 character wide with a length of 0.
        const SQLRETURN rc = SQLBindParameter(
            m_stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
            columnSize, 0, value.data(), m_parameterLength[i], &m_parameterLength[i]);
        if (!SQL_SUCCEEDED(rc))
            fail();
    }

    std::vector<SQLWCHAR> text(sql.utf16(), sql.utf16() + sql.size());
    text.push_back(0);
    SQLRETURN rc = SQL_ERROR;
    {
        // The inner block ends the wait before fail() examines the outcome.
        const OdbcLink::Wait wait(*m_link);
        rc = SQLExecDirectW(m_stmt, text.data(), static_cast<SQLINTEGER>(text.size() - 1));
    }
    // SQL_NO_DATA is a success here: an UPDATE or DELETE that touched no row returns it.
    if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc))
        fail();
}
