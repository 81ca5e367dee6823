/*
 * Renames an entry while refusing a taken name. The single kernel call is tried first, and only an
 * answer that it is unsupported leads on to the fallback; any other error is final. The fallback
 * is either a check followed by a plain rename, or a hard link followed by removal of the old
 * name.
 */
#include "common/RenameNoReplace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileResult failure(int error)
{
    return FileResult::failed(error == EEXIST ? FileResult::TargetExists : error);
}

// The file system cannot rename without replacing (EINVAL), or the kernel has
// no renameat2 (ENOSYS).
bool noReplaceUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS;
}

} // namespace

FileResult RenameNoReplace(int fromFolder, const QByteArray &fromName, int toFolder,
                           const QByteArray &toName, const RenameNoReplaceOptions &options)
{
    if (fromName.isEmpty() || toName.isEmpty())
        return FileResult::failed(ENOENT);
    const char *from = fromName.constData();
    const char *to = toName.constData();
    if (options.road == RenameRoad::Best) {
        if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
            return FileResult::done();
        if (!noReplaceUnsupported(errno))
            return failure(errno);
    }

    if (options.fallback == RenameFallback::RenameIfFree) {
        struct stat taken;
        if (::fstatat(toFolder, to, &taken, AT_SYMLINK_NOFOLLOW) == 0)
            return FileResult::failed(FileResult::TargetExists);
        // Only ENOENT shows that the name is free; after any other error nothing is renamed.
        if (errno != ENOENT)
            return FileResult::failed(errno);
        if (::renameat(fromFolder, from, toFolder, to) != 0)
            return failure(errno);
        return FileResult::done();
    }

    // Without AT_SYMLINK_FOLLOW, a symbolic link at the old name is itself linked, not its target.
    if (::linkat(fromFolder, from, toFolder, to, 0) != 0)
        return failure(errno);
    if (options.removeOldName)
        return options.removeOldName();
    if (::unlinkat(fromFolder, from, 0) != 0) {
        // Saved first, because the unlink that takes the new name back may change errno.
        const int error = errno;
        ::unlinkat(toFolder, to, 0);
        return FileResult::failed(error);
    }
    return FileResult::done();
}
