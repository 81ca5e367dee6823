#include "db/AtomicFile.h"

#include "common/FileSystem.h"

#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const QByteArray &content)
{
    qsizetype written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written,
                                  static_cast<size_t>(content.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

mode_t modeForNewFile()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A fresh name beside name: a dot, the name (shortened to stay a valid name)
// and six random characters.
QByteArray temporaryName(const QByteArray &name)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray result = '.' + name.left(200) + '.';
    for (int i = 0; i < 6; ++i)
        result += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    return result;
}

// Creates a named temporary beside name, writable by us only.
int createTemporary(int folder, const QByteArray &name, QByteArray &temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = temporaryName(name);
        const int fd = ::openat(folder, temporary.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    temporary.clear();
    return -1;
}

// Gives the anonymous file a fresh name beside name.
bool linkTemporary(int fd, int folder, const QByteArray &name, QByteArray &temporary)
{
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = temporaryName(name);
        if (::linkat(AT_FDCWD, procPath, folder, candidate.constData(), AT_SYMLINK_FOLLOW) == 0 ||
            (errno == ENOENT &&
             ::linkat(fd, "", folder, candidate.constData(), AT_EMPTY_PATH) == 0)) {
            temporary = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

std::optional<QByteArray> ReadWholeFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        content.append(buffer, n);
    }
    ::close(fd);
    return content;
}

bool WriteFileAtomically(const QByteArray &path, const QByteArray &content)
{
    if (path.isEmpty())
        return false;
    QByteArray target = path;
    struct stat info;
    if (::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.constData(), resolved) == nullptr)
            return false;
        target = resolved;
    }
    // Names relative to the open folder: the temporary name may be longer
    // than the file's without the path growing past the limit.
    const QByteArray name = ExtractFileName(target);
    QByteArray folderPath = ExtractFilePath(target);
    if (folderPath.isEmpty())
        folderPath = ".";
    const int folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || name.isEmpty()) {
        if (folder >= 0)
            ::close(folder);
        return false;
    }
    const bool exists = ::fstatat(folder, name.constData(), &info, 0) == 0;
    bool ok = !exists || S_ISREG(info.st_mode);

    // An anonymous file leaves nothing behind if the process dies while it is
    // written; it gets a name only for the instant before the rename.
    bool anonymous = true;
    int fd = ok ? ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
    QByteArray temporary;
    if (ok && fd < 0) {
        anonymous = false;
        fd = createTemporary(folder, name, temporary);
    }
    ok = ok && fd >= 0 && writeAll(fd, content);
    if (exists) {
        // Keeping the owner only succeeds when running with the right to do so.
        [[maybe_unused]] const int ignored = ok ? ::fchown(fd, info.st_uid, info.st_gid) : 0;
        ok = ok && ::fchmod(fd, info.st_mode & 07777) == 0;
    } else {
        ok = ok && ::fchmod(fd, modeForNewFile()) == 0;
    }
    ok = ok && ::fsync(fd) == 0;
    if (ok && anonymous)
        ok = linkTemporary(fd, folder, name, temporary);
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    ok = ok && ::renameat(folder, temporary.constData(), folder, name.constData()) == 0;
    if (!ok && !temporary.isEmpty())
        ::unlinkat(folder, temporary.constData(), 0);
    if (ok)
        ::fsync(folder);
    ::close(folder);
    return ok;
}
