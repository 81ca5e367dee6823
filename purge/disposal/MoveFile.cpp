#include "purge/disposal/MoveFile.h"

#include "common/FileDescriptor.h"
#include "common/FileSystem.h"
#include "purge/disposal/MoveSourceRemoval.h"
#include "purge/disposal/MoveTemporary.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t copyBlockSize = 1 << 20;

const struct timespec processStart = [] {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();

// An entry named relative to its open folder.
struct FolderEntry {
    FileDescriptor folder;
    QByteArray name;

    // Opens the folder of path; a folder that may not be listed is still
    // reached for the calls that take a folder descriptor.
    bool open(const QByteArray &path)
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
        return folder.isValid() && !name.isEmpty();
    }

    // Takes a folder that the caller holds open; the name must be one entry of it.
    bool share(int folderFd, const QByteArray &entryName)
    {
        name = entryName;
        folder.adopt(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
        return folder.isValid() && !name.isEmpty() && !name.contains('/') && name != "." &&
               name != "..";
    }
};

bool copyContent(int from, int to, const MoveFileOptions &options)
{
    std::vector<char> block(copyBlockSize);
    qint64 copied = 0;
    for (;;) {
        const ssize_t got = ::read(from, block.data(), block.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!WriteAll(to, block.data(), size_t(got))) {
            return false;
        }
        copied += got;
        if (options.copyStep && !options.copyStep(copied)) {
            return false;
        }
    }
}

// Nothing about the file changed: not its content, size, times or mode.
bool unchanged(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Leftovers are looked for once per folder and run, not once per file.
void removeStraysOnce(int folderFd, const struct timespec &runStart)
{
    static std::set<std::tuple<dev_t, ino_t, time_t, long>> cleaned;
    struct stat folder;
    if (::fstat(folderFd, &folder) != 0 ||
        !cleaned.emplace(folder.st_dev, folder.st_ino, runStart.tv_sec, runStart.tv_nsec).second) {
        return;
    }
    MoveTemporary::removeStrays(folderFd, runStart);
}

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
bool finishMove(const FolderEntry &source, const struct stat &copied, const FolderEntry &target,
                const struct stat &placed, const MoveFileOptions &options)
{
    ::fsync(target.folder.get());
    if (options.copyPlaced) {
        options.copyPlaced();
    }
    if (RemoveIfStillCopied(source.folder.get(), source.name, copied)) {
        return true;
    }
    takeBack(target, placed);
    return false;
}

bool copyRegularFile(const FolderEntry &source, const struct stat &sourceInfo,
                     const FolderEntry &target, const MoveFileOptions &options)
{
    // Not blocked by a fifo put in its place since it was looked at.
    FileDescriptor input(::openat(source.folder.get(), source.name.constData(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat before;
    if (!input.isValid() || ::fstat(input.get(), &before) != 0 || !S_ISREG(before.st_mode) ||
        before.st_dev != sourceInfo.st_dev || before.st_ino != sourceInfo.st_ino) {
        return false;
    }

    MoveTemporary temporary(target.folder.get());
    if (!temporary.create(options.namedTemporary) ||
        !copyContent(input.get(), temporary.fd(), options)) {
        return false;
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
        return false;
    }
    // A source that changed while it was read is left for a later run.
    struct stat after;
    if (::fstat(input.get(), &after) != 0 || !unchanged(before, after)) {
        return false;
    }
    if (!temporary.putInPlace(target.name)) {
        return false;
    }
    if (!temporary.close()) {
        takeBack(target, placed);
        return false;
    }
    return finishMove(source, before, target, placed, options);
}

bool copySymbolicLink(const FolderEntry &source, const struct stat &sourceInfo,
                      const FolderEntry &target, const MoveFileOptions &options)
{
    QByteArray destination(qsizetype(sourceInfo.st_size) + 1, '\0');
    const ssize_t length = ::readlinkat(source.folder.get(), source.name.constData(),
                                        destination.data(), size_t(destination.size()));
    if (length < 0 || length >= destination.size()) {
        return false; // changed since it was looked at
    }
    destination.truncate(length);

    // A link is made whole in one call, and never over an existing entry.
    const int folder = target.folder.get();
    const char *name = target.name.constData();
    struct stat placed;
    if (::symlinkat(destination.constData(), folder, name) != 0) {
        return false;
    }
    if (::fstatat(folder, name, &placed, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    if (::fchownat(folder, name, sourceInfo.st_uid, sourceInfo.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
        // As for files: without privilege the link stays ours.
    }
    const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
    ::utimensat(folder, name, times, AT_SYMLINK_NOFOLLOW);
    return finishMove(source, sourceInfo, target, placed, options);
}

bool moveEntry(const FolderEntry &from, const FolderEntry &to, const MoveFileOptions &options)
{
    struct stat info;
    if (::fstatat(from.folder.get(), from.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISDIR(info.st_mode)) {
        return false;
    }
    if (!options.alwaysCopy) {
        if (::renameat2(from.folder.get(), from.name.constData(), to.folder.get(),
                        to.name.constData(), RENAME_NOREPLACE) == 0) {
            return true;
        }
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS) {
            return false;
        }
        // Without a renaming that refuses to replace, a hard link, which never
        // replaces, and the checked removal of the source.
        if (errno != EXDEV) {
            struct stat placed;
            if (::linkat(from.folder.get(), from.name.constData(), to.folder.get(),
                         to.name.constData(), 0) != 0) {
                if (errno != EXDEV) {
                    return false;
                }
            } else if (::fstatat(to.folder.get(), to.name.constData(), &placed,
                                 AT_SYMLINK_NOFOLLOW) == 0) {
                return finishMove(from, info, to, placed, options);
            } else {
                return false;
            }
        }
    }
    // Spare a useless copy; putting the copy in place refuses a target anyway.
    struct stat existing;
    if (::fstatat(to.folder.get(), to.name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        return false;
    }
    removeStraysOnce(to.folder.get(), options.runStart);
    if (S_ISREG(info.st_mode)) {
        return copyRegularFile(from, info, to, options);
    }
    if (S_ISLNK(info.st_mode)) {
        return copySymbolicLink(from, info, to, options);
    }
    return false; // fifos, sockets and devices are not copied
}

} // namespace

struct timespec ProcessStartTime()
{
    return processStart;
}

bool MoveFileNoReplace(const QByteArray &source, const QByteArray &target,
                       const MoveFileOptions &options)
{
    if (source.isEmpty() || target.isEmpty()) {
        return false;
    }
    FolderEntry from;
    FolderEntry to;
    if (!from.open(source) || !to.open(target)) {
        return false;
    }
    return moveEntry(from, to, options);
}

bool MoveFileNoReplaceAt(int fromFolderFd, const QByteArray &fromName, int toFolderFd,
                         const QByteArray &toName, const MoveFileOptions &options)
{
    FolderEntry from;
    FolderEntry to;
    if (!from.share(fromFolderFd, fromName) || !to.share(toFolderFd, toName)) {
        return false;
    }
    return moveEntry(from, to, options);
}
