#include "db/engine/LockFileProbe.h"

#include "common/FileDescriptor.h"
#include "db/paradox/NetworkFileSystem.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A byte-range lock of another open file description or process anywhere in
// the file. Open file description locks see classic POSIX locks too.
bool byteRangeLocked(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end, however far it grows
    if (::fcntl(fd, F_OFD_GETLK, &lock) == 0)
        return lock.l_type != F_UNLCK;
    // Kernels before 3.15 only know the classic test.
    lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

bool flocked(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    // Other errors (NFS emulates flock with a write lock, which a read-only
    // descriptor cannot take) leave the answer to the byte-range test.
    return errno == EWOULDBLOCK;
}

enum class Lease { Granted, Refused, Unknown };

// A write lease is granted only while no other descriptor on this machine
// has the file open; it is dropped at once. Any open by another program in
// between would wait for the lease to break and signal this process with
// SIGIO, whose default action ends it, so SIGIO is ignored meanwhile.
// Unknown where leases cannot tell: EACCES (not the owner), EINVAL (leases
// disabled or not supported).
Lease writeLease(int fd)
{
    static std::mutex signalGuard;
    const std::lock_guard<std::mutex> guard(signalGuard);
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGIO, &ignore, &previous) != 0)
        return Lease::Unknown;
    const int result = ::fcntl(fd, F_SETLEASE, F_WRLCK);
    const int error = errno;
    if (result == 0)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::sigaction(SIGIO, &previous, nullptr);
    if (result == 0)
        return Lease::Granted;
    return error == EAGAIN ? Lease::Refused : Lease::Unknown;
}

} // namespace

bool LockFileHeld(const QByteArray &path)
{
    struct stat info {};
    if (path.isEmpty())
        return false;
    // A folder that cannot be reached hides whether the file is held.
    if (::lstat(path.constData(), &info) != 0)
        return errno != ENOENT && errno != ENOTDIR;
    if (!S_ISREG(info.st_mode))
        return false;
    // Never waits: a program holding a lease makes the open fail at once.
    const FileDescriptor fd(
        ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno != ENOENT && errno != ELOOP;
    if (::fstat(fd.get(), &info) != 0)
        return true;
    if (!S_ISREG(info.st_mode))
        return false;
    // On a local file system every holder, a file server's for its clients
    // included, has the file open here, which the lease sees. On a network
    // file system a lease sees this machine's descriptors only, and some
    // clients (NFS 4 without a delegation) refuse every write lease: there
    // the locks tell.
    if (!IsOnNetworkFileSystem(fd.get())) {
        switch (writeLease(fd.get())) {
        case Lease::Granted:
            return false;
        case Lease::Refused:
            return true;
        case Lease::Unknown:
            break;
        }
    }
    return byteRangeLocked(fd.get()) || flocked(fd.get());
}
