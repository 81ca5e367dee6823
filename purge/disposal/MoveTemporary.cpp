#include "purge/disposal/MoveTemporary.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace {

const QByteArray strayPrefix = QByteArrayLiteral(".purge-");
const QByteArray straySuffix = QByteArrayLiteral(".tmp");

QByteArray randomName()
{
    return strayPrefix +
           QByteArray::number(QRandomGenerator::global()->generate64(), 16)
               .rightJustified(16, '0') +
           straySuffix;
}

// Also matches the shorter names that earlier versions gave their temporaries.
bool isStrayName(const char *name)
{
    const QByteArray text(name);
    if (!text.startsWith(strayPrefix) || !text.endsWith(straySuffix)) {
        return false;
    }
    const QByteArray digits =
        text.mid(strayPrefix.size(), text.size() - strayPrefix.size() - straySuffix.size());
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

bool earlier(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

void removeIfStray(int folderFd, const char *name, const struct timespec &runStart)
{
    FileDescriptor file(
        ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info;
    if (!file.isValid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !earlier(info.st_ctim, runStart)) {
        return;
    }
    // A live writer holds the lock; the kernel drops it when the writer dies.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        return;
    }
    struct stat named;
    if (::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == info.st_dev && named.st_ino == info.st_ino) {
        ::unlinkat(folderFd, name, 0);
    }
}

} // namespace

MoveTemporary::~MoveTemporary()
{
    if (!m_name.isEmpty() && !m_inPlace) {
        ::unlinkat(m_folderFd, m_name.constData(), 0);
    }
}

bool MoveTemporary::create(bool named)
{
    if (!named) {
        m_file.adopt(::openat(m_folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (m_file.isValid()) {
            return true;
        }
        // Older kernels read O_TMPFILE as O_DIRECTORY and answer EISDIR.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return false;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = randomName();
        m_file.adopt(::openat(m_folderFd, name.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (m_file.isValid()) {
            m_name = name;
            return ::flock(m_file.get(), LOCK_EX | LOCK_NB) == 0;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool MoveTemporary::putInPlace(const QByteArray &name)
{
    if (m_name.isEmpty()) {
        char procPath[64];
        std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", m_file.get());
        if (::linkat(AT_FDCWD, procPath, m_folderFd, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
            m_inPlace = true;
            return true;
        }
        // Without /proc, linking by descriptor needs a privilege, but try.
        if (errno == ENOENT &&
            ::linkat(m_file.get(), "", m_folderFd, name.constData(), AT_EMPTY_PATH) == 0) {
            m_inPlace = true;
            return true;
        }
        return false;
    }
    if (::renameat2(m_folderFd, m_name.constData(), m_folderFd, name.constData(),
                    RENAME_NOREPLACE) == 0) {
        m_inPlace = true;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system that cannot rename without replacing: a hard link never
    // replaces, and the temporary name then goes.
    if (::linkat(m_folderFd, m_name.constData(), m_folderFd, name.constData(), 0) != 0) {
        return false;
    }
    m_inPlace = true;
    ::unlinkat(m_folderFd, m_name.constData(), 0);
    return true;
}

void MoveTemporary::removeStrays(int folderFd, const struct timespec &runStart)
{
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
        if (isStrayName(entry->d_name)) {
            removeIfStray(folderFd, entry->d_name, runStart);
        }
    }
    ::closedir(folder);
}
