/*
 * Names, creates and later clears away temporary files. A writer holds a lock on its file from
 * creation, and the sweep deletes only a regular file with a matching name that was last changed
 * before a given moment and whose lock it can take. Name, age and lock are tested in that order,
 * so that files clearly not strays are never locked. Sweeps may be limited to one per folder and
 * moment.
 */
#include "common/StrayTemporaries.h"

#include "common/FileDescriptor.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>

namespace {

const QByteArray Prefix = QByteArrayLiteral(".purge-");
const QByteArray Suffix = QByteArrayLiteral(".tmp");

// Taken while the program starts, before any file is written.
const struct timespec processStart = [] {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();

bool earlier(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

void removeIfStray(int folderFd, const char *name, const struct timespec &before)
{
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from hanging on a named
    // pipe before the type is checked.
    const FileDescriptor file(
        ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info;
    if (!file.isValid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !earlier(info.st_ctim, before)) {
        return;
    }
    // A live writer holds the lock.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        // LOCK_NB makes a held lock fail at once instead of waiting for the writer. A lock taken
        // here ends when the file is closed on return.
        return;
    }
    // Only the very file looked at goes, should the name have changed hands.
    struct stat named;
    if (::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == info.st_dev && named.st_ino == info.st_ino) {
        ::unlinkat(folderFd, name, 0);
    }
}

} // namespace

struct timespec ProcessStartTime()
{
    return processStart;
}

QByteArray NewTemporaryName()
{
    // Padded to a fixed width: 0xab gives fourteen zeros and then "ab". The digits are lower case,
    // the only case IsTemporaryName accepts.
    return Prefix +
           QByteArray::number(QRandomGenerator::global()->generate64(), 16)
               .rightJustified(16, '0') +
           Suffix;
}

bool IsTemporaryName(const QByteArray &name)
{
    if (!name.startsWith(Prefix) || !name.endsWith(Suffix)) {
        return false;
    }
    // The prefix and suffix cannot overlap, so this length is never negative; ".purge-.tmp" leaves
    // no digits and is refused below.
    const QByteArray digits = name.mid(Prefix.size(), name.size() - Prefix.size() - Suffix.size());
    if (digits.isEmpty() || digits.size() > 16) {
        return false;
    }
    for (const char c : digits) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

void LockTemporary(int fd)
{
    // A refused lock is not reported, and the caller carries on without one. A lock that is taken
    // belongs to the open file and lasts until its last descriptor is closed.
    [[maybe_unused]] const int locked = ::flock(fd, LOCK_EX | LOCK_NB);
}

int CreateNamedTemporary(int folderFd, QByteArray &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = NewTemporaryName();
        const int fd = ::openat(folderFd, candidate.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // O_EXCL refuses a name already in use, so an existing file is never opened; another
        // random name is tried instead.
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            return -1;
        }
        LockTemporary(fd);
        name = candidate;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

void RemoveStrayTemporaries(int folderFd, const struct timespec &before)
{
    // Opened anew because closedir closes the descriptor it was given and reading moves its
    // position; the caller's descriptor is left as it was.
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return;
    }
    DIR *folder = ::fdopendir(listFd);
    if (folder == nullptr) {
        ::close(listFd);
        return;
    }
    while (const dirent *entry = ::readdir(folder)) {
        // Points into the directory entry without copying, so it holds only until the next
        // readdir.
        const QByteArray name =
            QByteArray::fromRawData(entry->d_name, qsizetype(std::strlen(entry->d_name)));
        if (IsTemporaryName(name)) {
            removeIfStray(folderFd, entry->d_name, before);
        }
    }
    ::closedir(folder);
}

void RemoveStrayTemporariesOnce(int folderFd, const struct timespec &before)
{
    static std::mutex guard;
    static std::set<std::tuple<dev_t, ino_t, time_t, long>> cleaned;
    struct stat folder;
    if (::fstat(folderFd, &folder) != 0) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(guard);
        // Marked before the sweep, so a second caller returns at once, perhaps while the first is
        // still sweeping. The moment is part of the key: the same folder with another moment is
        // swept again.
        if (!cleaned.emplace(folder.st_dev, folder.st_ino, before.tv_sec, before.tv_nsec).second) {
            return;
        }
    }
    // Runs outside the lock, so that a slow folder does not hold up callers with other folders.
    RemoveStrayTemporaries(folderFd, before);
}
