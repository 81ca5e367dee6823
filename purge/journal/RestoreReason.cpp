/*
 * Finds the French reason to show when a restore step fails. A telling errno wins; otherwise
 * RestoreFailureReason looks at both places as they are now and returns the first cause that fits,
 * ending with the caller's fallback.
 */
#include "purge/journal/RestoreReason.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The reasons that errno can tell for sure; empty otherwise.
QString knownReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return RestoreReason::AccessDenied;
    case ENOSPC:
    case EDQUOT:
        return RestoreReason::DiskFull;
    case EROFS:
        return RestoreReason::ReadOnly;
    default:
        return {};
    }
}

bool writable(int folder)
{
    // A negative descriptor means there is no folder to blame. AT_EACCESS tests the effective
    // user, the one a real move is judged by.
    return folder < 0 || ::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

bool readOnly(int folder)
{
    struct statvfs info;
    return folder >= 0 && ::fstatvfs(folder, &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

bool tooSmall(int folder, qint64 size)
{
    struct statvfs info;
    // f_bavail leaves out blocks reserved for root: 10 blocks of 4096 bytes give 40960, too small
    // for a file of 50000.
    return folder >= 0 && ::fstatvfs(folder, &info) == 0 &&
           qint64(info.f_bavail) * qint64(info.f_frsize) < size;
}

} // namespace

QString RestoreErrorReason(int error, const QString &fallback)
{
    const QString known = knownReason(error);
    if (!known.isEmpty())
        return known;
    if (error == 0)
        return fallback;
    return fallback + QStringLiteral("\u00A0: ") + QString::fromLocal8Bit(std::strerror(error));
}

QString RestoreFailureReason(int error, const FilePlace &from, const FilePlace &to,
                             const QString &fallback)
{
    const QString known = knownReason(error);
    if (!known.isEmpty())
        return known;
    struct stat source;
    if (from.folder < 0 ||
        ::fstatat(from.folder, from.name.constData(), &source, AT_SYMLINK_NOFOLLOW) != 0)
        return RestoreReason::MissingFromBackup;
    struct stat target;
    // Links are not followed, so even a dangling one counts as occupying the place.
    if (to.folder >= 0 &&
        ::fstatat(to.folder, to.name.constData(), &target, AT_SYMLINK_NOFOLLOW) == 0)
        return RestoreReason::PlaceTaken;
    // Must come before the access test, which also fails on a read-only file system and would
    // report denied access instead.
    if (readOnly(from.folder) || readOnly(to.folder))
        return RestoreReason::ReadOnly;
    if (!writable(from.folder) || !writable(to.folder))
        return RestoreReason::AccessDenied;
    if (to.folder >= 0 && tooSmall(to.folder, qint64(source.st_size)))
        return RestoreReason::DiskFull;
    return fallback;
}
