#include "common/BeneathPath.h"

#include <QList>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows in one path.
constexpr int MaxLinks = 40;

QList<QByteArray> componentsOf(const QByteArray &path)
{
    QList<QByteArray> components;
    for (const QByteArray &part : path.split('/')) {
        if (!part.isEmpty()) {
            components.append(part);
        }
    }
    return components;
}

// The kernel's own resolution. glibc had no wrapper for openat2() for years,
// so the system call is made directly.
int openat2Beneath(int rootFd, const QByteArray &relative, int flags, mode_t mode)
{
#ifdef SYS_openat2
    struct open_how how {};
    how.flags = quint64(unsigned(flags | O_CLOEXEC));
    const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    how.mode = creates ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const QByteArray path = relative.isEmpty() ? QByteArrayLiteral(".") : relative;
    long fd = -1;
    // EAGAIN: a rename elsewhere raced with a "..": the kernel asks for a retry.
    for (int attempt = 0; attempt < 8; ++attempt) {
        fd = ::syscall(SYS_openat2, rootFd, path.constData(), &how, sizeof how);
        if (fd >= 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    return int(fd);
#else
    Q_UNUSED(rootFd);
    Q_UNUSED(relative);
    Q_UNUSED(flags);
    Q_UNUSED(mode);
    errno = ENOSYS;
    return -1;
#endif
}

// The call is missing (older kernel), filtered (a container's seccomp rules
// answer EPERM) or kept losing a race: the walk gives the same answer.
bool walkInstead(int error)
{
    return error == ENOSYS || error == EPERM || error == EAGAIN;
}

// The folders entered so far, below the root; the root itself is not ours.
class FolderChain {
public:
    explicit FolderChain(int rootFd) : m_root(rootFd) {}
    ~FolderChain()
    {
        for (const int fd : std::as_const(m_folders)) {
            ::close(fd);
        }
    }
    FolderChain(const FolderChain &) = delete;
    FolderChain &operator=(const FolderChain &) = delete;

    int current() const { return m_folders.isEmpty() ? m_root : m_folders.last(); }
    void enter(int fd) { m_folders.append(fd); }
    // "..": never above the root.
    bool climb()
    {
        if (m_folders.isEmpty()) {
            errno = EXDEV;
            return false;
        }
        ::close(m_folders.takeLast());
        return true;
    }
    // The current folder, handed over to the caller.
    int release()
    {
        if (m_folders.isEmpty()) {
            return ::fcntl(m_root, F_DUPFD_CLOEXEC, 0);
        }
        return m_folders.takeLast();
    }

private:
    int m_root;
    QList<int> m_folders;
};

// Puts the components of the link's target in front of what is left to walk.
// name is the link in folderFd, or empty when folderFd is the link itself.
bool spliceLink(int folderFd, const QByteArray &name, QList<QByteArray> &pending, int &links)
{
    if (++links > MaxLinks) {
        errno = ELOOP;
        return false;
    }
    char buffer[PATH_MAX];
    const ssize_t length = ::readlinkat(folderFd, name.constData(), buffer, sizeof buffer);
    if (length < 0) {
        return false;
    }
    if (size_t(length) >= sizeof buffer) {
        errno = ENAMETOOLONG;
        return false;
    }
    const QByteArray target(buffer, length);
    if (target.startsWith('/')) {
        errno = EXDEV;
        return false;
    }
    pending = componentsOf(target) + pending;
    return true;
}

bool isLink(int folderFd, const QByteArray &name)
{
    struct stat info;
    return ::fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(info.st_mode);
}

// The walk by descriptors. Every component is a folder entered with
// O_NOFOLLOW; a link met on the way has its target walked instead, from the
// folder that holds it. With lastFlags, the last component is opened with
// them; otherwise the result is the last folder reached (a bare handle).
int walkBeneath(int rootFd, const QByteArray &relative, bool makeFolders, mode_t folderMode,
                std::optional<int> lastFlags, mode_t mode)
{
    if (relative.startsWith('/')) {
        errno = EXDEV;
        return -1;
    }
    QList<QByteArray> pending = componentsOf(relative);
    FolderChain chain(rootFd);
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray name = pending.takeFirst();
        if (name == ".") {
            continue;
        }
        if (name == "..") {
            if (!chain.climb()) {
                return -1;
            }
            continue;
        }
        if (pending.isEmpty() && lastFlags) {
            const int flags = *lastFlags;
            const int fd =
                ::openat(chain.current(), name.constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
            if ((flags & O_NOFOLLOW) != 0) {
                return fd; // the caller wants the link itself, as the kernel gives it
            }
            if (fd >= 0) {
                struct stat info;
                if ((flags & O_PATH) == 0 || ::fstat(fd, &info) != 0 || !S_ISLNK(info.st_mode)) {
                    return fd;
                }
                ::close(fd);
            } else {
                const int error = errno;
                if ((error != ELOOP && error != ENOTDIR) || !isLink(chain.current(), name)) {
                    errno = error;
                    return -1;
                }
            }
            if (!spliceLink(chain.current(), name, pending, links)) {
                return -1;
            }
            continue;
        }
        int fd = ::openat(chain.current(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && makeFolders) {
            if (::mkdirat(chain.current(), name.constData(), folderMode) != 0 && errno != EEXIST) {
                return -1;
            }
            fd = ::openat(chain.current(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            return -1;
        }
        struct stat info;
        if (::fstat(fd, &info) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        if (S_ISLNK(info.st_mode)) {
            const bool spliced = spliceLink(fd, QByteArray(""), pending, links);
            const int error = errno;
            ::close(fd);
            if (!spliced) {
                errno = error;
                return -1;
            }
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            ::close(fd);
            errno = ENOTDIR;
            return -1;
        }
        chain.enter(fd);
    }
    if (lastFlags) {
        return ::openat(chain.current(), ".", *lastFlags | O_CLOEXEC, mode);
    }
    return chain.release();
}

// A folder handle made readable where its permissions allow.
int readableFolder(int handle)
{
    if (handle < 0) {
        return -1;
    }
    const int readable = ::openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0) {
        return handle;
    }
    ::close(handle);
    return readable;
}

} // namespace

int OpenBeneath(int rootFd, const QByteArray &relative, int flags, mode_t mode, BeneathRoad road)
{
    if (road == BeneathRoad::Best) {
        const int fd = openat2Beneath(rootFd, relative, flags, mode);
        if (fd >= 0 || !walkInstead(errno)) {
            return fd;
        }
    }
    return walkBeneath(rootFd, relative, false, 0, flags, mode);
}

int OpenFolderBeneath(int rootFd, const QByteArray &relative, BeneathRoad road)
{
    const int fd = OpenBeneath(rootFd, relative, O_RDONLY | O_DIRECTORY, 0, road);
    if (fd >= 0 || errno != EACCES) {
        return fd;
    }
    return OpenBeneath(rootFd, relative, O_PATH | O_DIRECTORY, 0, road);
}

int MakeFoldersBeneath(int rootFd, const QByteArray &relative, mode_t mode)
{
    const int fd = OpenFolderBeneath(rootFd, relative);
    if (fd >= 0 || errno != ENOENT) {
        return fd;
    }
    return readableFolder(walkBeneath(rootFd, relative, true, mode, std::nullopt, 0));
}
