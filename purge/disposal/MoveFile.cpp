#include "purge/disposal/MoveFile.h"

#include "common/FileDescriptor.h"
#include "common/FileSystem.h"
#include "purge/disposal/FileCopy.h"
#include "purge/disposal/FileStatus.h"
#include "purge/disposal/MoveSourceRemoval.h"
#include "purge/disposal/MoveTemporary.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The error of the call that just failed.
FileResult lastError()
{
    return FileResult::failed(errno != 0 ? errno : EIO);
}

// An entry named relative to its open folder.
struct FolderEntry {
    FileDescriptor folder;
    QByteArray name;

    // Opens the folder of path; a folder that may not be listed is still
    // reached for the calls that take a folder descriptor.
    FileResult open(const QByteArray &path)
    {
        name = ExtractFileName(path);
        QByteArray folderPath = ExtractFilePath(path);
        if (folderPath.isEmpty()) {
            folderPath = ".";
        }
        folder.adopt(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.isValid() && errno == EACCES) {
            folder.adopt(::open(folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        if (!folder.isValid()) {
            return lastError();
        }
        // A path ending with "/" names a folder.
        return name.isEmpty() ? FileResult::failed(FileResult::NotMovable) : FileResult::done();
    }

    // Takes a folder that the caller holds open; the name must be one entry of it.
    FileResult share(int folderFd, const QByteArray &entryName)
    {
        name = entryName;
        if (name.isEmpty() || name.contains('/') || name == "." || name == "..") {
            return FileResult::failed(EINVAL);
        }
        folder.adopt(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
        return folder.isValid() ? FileResult::done() : lastError();
    }
};

// Removes the entry that this move put in place, if it is still that one.
void takeBack(const FolderEntry &target, const struct stat &placed)
{
    struct stat found;
    if (::fstatat(target.folder.get(), target.name.constData(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
        found.st_dev == placed.st_dev && found.st_ino == placed.st_ino) {
        ::unlinkat(target.folder.get(), target.name.constData(), 0);
        ::fsync(target.folder.get());
    }
}

// Removes the source once its copy is in place; should the source not be the
// copied file any more, or refuse to go, the copy is taken back so that the
// file is in one place only.
FileResult finishMove(const FolderEntry &source, const struct stat &copied,
                      const FolderEntry &target, const struct stat &placed,
                      const MoveFileOptions &options)
{
    ::fsync(target.folder.get());
    if (options.copyPlaced) {
        options.copyPlaced();
    }
    const FileResult removed =
        TryRemoveIfStillCopied(source.folder.get(), source.name, copied, options.renameRoad);
    if (!removed.ok()) {
        takeBack(target, placed);
    }
    return removed;
}

FileResult copyRegularFile(const FolderEntry &source, const struct stat &sourceInfo,
                           const FolderEntry &target, const MoveFileOptions &options)
{
    // Not blocked by a fifo put in its place since it was looked at.
    FileDescriptor input(::openat(source.folder.get(), source.name.constData(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!input.isValid()) {
        // Gone, or a link now: not the file looked at.
        return errno == ENOENT || errno == ELOOP ? FileResult::failed(FileResult::ChangedMeanwhile)
                                                 : lastError();
    }
    struct stat before;
    if (::fstat(input.get(), &before) != 0) {
        return lastError();
    }
    if (!S_ISREG(before.st_mode) || before.st_dev != sourceInfo.st_dev ||
        before.st_ino != sourceInfo.st_ino) {
        return FileResult::failed(FileResult::ChangedMeanwhile);
    }

    MoveTemporary temporary(target.folder.get());
    FileResult result = temporary.create(options.namedTemporary);
    if (!result.ok()) {
        return result;
    }
    result = CopyFileContent(input.get(), temporary.fd(), qint64(before.st_size), options.copyStep);
    if (!result.ok()) {
        return result;
    }
    // Owner first: changing it may clear set-id bits that the mode then restores.
    if (::fchown(temporary.fd(), before.st_uid, before.st_gid) != 0) {
        // Only a privileged process may give a file away; the copy stays ours.
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    struct stat placed;
    if (::fchmod(temporary.fd(), before.st_mode & 07777) != 0 ||
        ::futimens(temporary.fd(), times) != 0 || ::fsync(temporary.fd()) != 0 ||
        ::fstat(temporary.fd(), &placed) != 0) {
        return lastError();
    }
    // A source that changed while it was read is left for a later run.
    struct stat after;
    if (::fstat(input.get(), &after) != 0) {
        return lastError();
    }
    if (!StatusUnchanged(before, after)) {
        return FileResult::failed(FileResult::ChangedMeanwhile);
    }
    result = temporary.putInPlace(target.name, options.renameRoad);
    if (!result.ok()) {
        return result;
    }
    result = temporary.close();
    if (!result.ok()) {
        takeBack(target, placed);
        return result;
    }
    return finishMove(source, before, target, placed, options);
}

FileResult copySymbolicLink(const FolderEntry &source, const struct stat &sourceInfo,
                            const FolderEntry &target, const MoveFileOptions &options)
{
    QByteArray destination(qsizetype(sourceInfo.st_size) + 1, '\0');
    const ssize_t length = ::readlinkat(source.folder.get(), source.name.constData(),
                                        destination.data(), size_t(destination.size()));
    if (length < 0) {
        return errno == ENOENT || errno == EINVAL ? FileResult::failed(FileResult::ChangedMeanwhile)
                                                  : lastError();
    }
    if (length >= destination.size()) {
        return FileResult::failed(FileResult::ChangedMeanwhile);
    }
    destination.truncate(length);

    // A link is made whole in one call, and never over an existing entry.
    const int folder = target.folder.get();
    const char *name = target.name.constData();
    struct stat placed;
    if (::symlinkat(destination.constData(), folder, name) != 0) {
        return errno == EEXIST ? FileResult::failed(FileResult::TargetExists) : lastError();
    }
    if (::fstatat(folder, name, &placed, AT_SYMLINK_NOFOLLOW) != 0) {
        return lastError();
    }
    if (::fchownat(folder, name, sourceInfo.st_uid, sourceInfo.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
        // As for files: without privilege the link stays ours.
    }
    const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
    ::utimensat(folder, name, times, AT_SYMLINK_NOFOLLOW);
    return finishMove(source, sourceInfo, target, placed, options);
}

FileResult moveEntry(const FolderEntry &from, const FolderEntry &to, const MoveFileOptions &options)
{
    struct stat info;
    if (::fstatat(from.folder.get(), from.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return lastError();
    }
    if (S_ISDIR(info.st_mode)) {
        return FileResult::failed(FileResult::NotMovable);
    }
    if (options.examined && !StatusUnchanged(*options.examined, info)) {
        return FileResult::failed(FileResult::ChangedMeanwhile);
    }
    if (!options.alwaysCopy && !(options.copyWhenLinked && info.st_nlink > 1)) {
        // Without a renaming that refuses to replace, a hard link, which never
        // replaces, and the checked removal of the source.
        RenameNoReplaceOptions rename;
        rename.road = options.renameRoad;
        rename.removeOldName = [&] {
            struct stat placed;
            if (::fstatat(to.folder.get(), to.name.constData(), &placed, AT_SYMLINK_NOFOLLOW) !=
                0) {
                return lastError();
            }
            return finishMove(from, info, to, placed, options);
        };
        const FileResult renamed =
            RenameNoReplace(from.folder.get(), from.name, to.folder.get(), to.name, rename);
        if (renamed.error != EXDEV) {
            return renamed;
        }
    }
    // Spare a useless copy; putting the copy in place refuses a target anyway.
    struct stat existing;
    if (::fstatat(to.folder.get(), to.name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        return FileResult::failed(FileResult::TargetExists);
    }
    RemoveStrayTemporariesOnce(to.folder.get(), options.runStart);
    if (S_ISREG(info.st_mode)) {
        return copyRegularFile(from, info, to, options);
    }
    if (S_ISLNK(info.st_mode)) {
        return copySymbolicLink(from, info, to, options);
    }
    return FileResult::failed(FileResult::NotMovable); // fifos, sockets and devices are not copied
}

// errno as the wrappers leave it.
bool reportedAsErrno(FileResult result)
{
    errno = result.error > 0 ? result.error : result.error == FileResult::TargetExists ? EEXIST : 0;
    return result.ok();
}

} // namespace

FileResult TryMoveFileNoReplace(const QByteArray &source, const QByteArray &target,
                                const MoveFileOptions &options)
{
    if (source.isEmpty() || target.isEmpty()) {
        return FileResult::failed(ENOENT);
    }
    FolderEntry from;
    FolderEntry to;
    FileResult result = from.open(source);
    if (result.ok()) {
        result = to.open(target);
    }
    return result.ok() ? moveEntry(from, to, options) : result;
}

FileResult TryMoveFileNoReplaceAt(int fromFolderFd, const QByteArray &fromName, int toFolderFd,
                                  const QByteArray &toName, const MoveFileOptions &options)
{
    FolderEntry from;
    FolderEntry to;
    FileResult result = from.share(fromFolderFd, fromName);
    if (result.ok()) {
        result = to.share(toFolderFd, toName);
    }
    return result.ok() ? moveEntry(from, to, options) : result;
}

bool MoveFileNoReplaceAt(int fromFolderFd, const QByteArray &fromName, int toFolderFd,
                         const QByteArray &toName, const MoveFileOptions &options)
{
    return reportedAsErrno(
        TryMoveFileNoReplaceAt(fromFolderFd, fromName, toFolderFd, toName, options));
}
