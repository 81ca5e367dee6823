/*
 * Deletes one file or moves it below the backup folder, as the options say. Both ways carry the
 * status the file had when it was judged: the deletion compares it with a fresh one just before
 * unlinking, and the move hands it on to the mover. Failures come back as a FileResult, either an
 * errno value or one of the named reasons.
 */
#include "purge/disposal/DisposeFile.h"

#include "common/FileSystem.h"
#include "purge/PurgeOptions.h"
#include "purge/disposal/FileStatus.h"
#include "purge/disposal/MoveFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QByteArray> DisposalTarget(const PurgeOptions &options, const QByteArray &folder,
                                         const QByteArray &name)
{
    const QByteArray &baseFolder = options.baseFolder;
    const QByteArray &backupFolder = options.backupFolder;
    const QByteArray &folderPart = folder;
    // The base folder must end with a slash, or "/docs" would also match "/docs2/".
    if (backupFolder.isEmpty() || !baseFolder.endsWith('/') || !folderPart.startsWith(baseFolder))
        return std::nullopt;
    // The relative part keeps the separator that ends the base folder, and
    // ends with one.
    const QByteArray relativePart = folderPart.mid(baseFolder.size() - 1);
    // The part starts and ends with a slash, so this also finds a ".." that is its first or last
    // component.
    if (relativePart.contains("/../"))
        return std::nullopt;
    const QByteArray targetFolder = backupFolder.endsWith('/') ? backupFolder + relativePart.mid(1)
                                                               : backupFolder + relativePart;
    return targetFolder + name;
}

namespace {

FileResult deleteFile(const QByteArray &filePath, const QByteArray &fileName,
                      const struct stat &info, int folder)
{
    if (S_ISDIR(info.st_mode))
        return FileResult::failed(FileResult::NotMovable);
    // The owner's write permission stands for the Windows read-only attribute;
    // a link has none of its own and is removed as a link.
    if (!S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0)
        return FileResult::failed(FileResult::ReadOnly);
    // Without an open folder the full path is used; with one, the bare name is resolved inside
    // that descriptor, even if the folder's path has since been renamed.
    const QByteArray &name = folder == AT_FDCWD ? filePath : fileName;
    // The last look: a file written, replaced or changed since it was judged stays.
    struct stat now;
    if (::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return FileResult::failed(errno);
    if (!StatusUnchanged(info, now))
        return FileResult::failed(FileResult::ChangedMeanwhile);
    // Flags of 0 make this refuse a directory.
    if (::unlinkat(folder, name.constData(), 0) != 0)
        return FileResult::failed(errno);
    return FileResult::done();
}

FileResult moveFile(const PurgeOptions &options, const QByteArray &folder, const QByteArray &name,
                    const struct stat *examined)
{
    const std::optional<QByteArray> target = DisposalTarget(options, folder, name);
    if (!target)
        return FileResult::failed(FileResult::OutsideBase);
    // A failure that left errno at 0 is reported as ENOENT, so the result still carries an error.
    if (!ForceDirectories(ExtractFilePath(*target)))
        return FileResult::failed(errno != 0 ? errno : ENOENT);
    MoveFileOptions moveOptions;
    moveOptions.examined = examined;
    return TryMoveFileNoReplace(folder + name, *target, moveOptions);
}

} // namespace

FileResult DisposeOf(const PurgeOptions &options, const QByteArray &folder, const QByteArray &name,
                     const struct stat &info, int openFolder)
{
    return options.move ? moveFile(options, folder, name, &info)
                        : deleteFile(folder + name, name, info, openFolder);
}
