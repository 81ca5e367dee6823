/*
 * Tells from the statfs type whether the kernel's view of a file may lag behind the file, and
 * reads an open file's state accordingly. Both IsOnNetworkFileSystem overloads pass f_type to
 * IsNetworkFileSystemType and answer true when the query fails. FileStateOf takes such an answer
 * as fromServer and chooses between fstat and a synced statx, whose result it turns into a struct
 * stat so that callers handle both alike.
 */
#include "db/paradox/NetworkFileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace {

// Types that <linux/magic.h> leaves out, as their drivers define them.
constexpr quint64 kFuseType = 0x65735546;     // also fuseblk: sshfs, rclone, GlusterFS…
constexpr quint64 kLustreType = 0x0BD00BD0;   // Lustre client
constexpr quint64 kGpfsType = 0x47504653;     // IBM Spectrum Scale
constexpr quint64 kOrangeFsType = 0x20030528; // OrangeFS (PVFS2)
constexpr quint64 kVboxSfType = 0x786F4256;   // VirtualBox shared folders
constexpr quint64 kVmhgfsType = 0xBACBACBC;   // VMware shared folders
constexpr quint64 kNcpType = 0x564C;          // NetWare, gone from newer headers

} // namespace

// Sign-extended to 64 bits, 0xBACBACBC would arrive as 0xFFFFFFFFBACBACBC and match no case
// without the mask.
bool IsNetworkFileSystemType(quint64 type)
{
    // The type is 32 bits wide; a signed f_type may have carried its sign.
    switch (type & 0xFFFFFFFFu) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case V9FS_MAGIC:
    case AFS_SUPER_MAGIC:
    case AFS_FS_MAGIC:
    case CEPH_SUPER_MAGIC:
    case CODA_SUPER_MAGIC:
    case kFuseType:
    case kLustreType:
    case kGpfsType:
    case kOrangeFsType:
    case kVboxSfType:
    case kVmhgfsType:
    case kNcpType:
        return true;
    default:
        return false;
    }
}

bool IsOnNetworkFileSystem(int fd)
{
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0)
        return true;
    return IsNetworkFileSystemType(quint64(info.f_type));
}

bool IsOnNetworkFileSystem(const QByteArray &path)
{
    struct statfs info {};
    if (path.isEmpty() || ::statfs(path.constData(), &info) != 0)
        return true;
    return IsNetworkFileSystemType(quint64(info.f_type));
}

bool FileStateOf(int fd, struct stat &info, bool fromServer)
{
    if (!fromServer)
        return ::fstat(fd, &info) == 0;
    struct statx fresh {};
    // AT_EMPTY_PATH with an empty path makes statx look at fd itself. Only a kernel without statx
    // (ENOSYS) falls back to fstat; another failure is reported, not papered over with attributes
    // that may be old.
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &fresh) != 0)
        return errno == ENOSYS && ::fstat(fd, &info) == 0;
    // Members not copied below, such as st_blocks, stay zero.
    info = {};
    info.st_dev = makedev(fresh.stx_dev_major, fresh.stx_dev_minor);
    info.st_ino = fresh.stx_ino;
    info.st_mode = fresh.stx_mode;
    info.st_nlink = fresh.stx_nlink;
    info.st_uid = fresh.stx_uid;
    info.st_gid = fresh.stx_gid;
    info.st_size = off_t(fresh.stx_size);
    info.st_mtim.tv_sec = fresh.stx_mtime.tv_sec;
    info.st_mtim.tv_nsec = fresh.stx_mtime.tv_nsec;
    info.st_ctim.tv_sec = fresh.stx_ctime.tv_sec;
    info.st_ctim.tv_nsec = fresh.stx_ctime.tv_nsec;
    info.st_atim.tv_sec = fresh.stx_atime.tv_sec;
    info.st_atim.tv_nsec = fresh.stx_atime.tv_nsec;
    return true;
}
