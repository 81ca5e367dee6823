#include "purge/disposal/MoveBatch.h"

#include "common/FileDescriptor.h"
#include "common/FileSystem.h"
#include "common/StrayTemporaries.h"
#include "purge/disposal/FileCopy.h"
#include "purge/disposal/FileStatus.h"
#include "purge/disposal/MoveSourceRemoval.h"
#include "purge/disposal/MoveTemporary.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr qsizetype kMostWaiting = 1000;

FileResult lastError()
{
    return FileResult::failed(errno != 0 ? errno : EIO);
}

// File systems whose syncfs writes every dirty block and the names, and
// flushes the disk's cache, as fsync would for each file: there one sync
// makes a whole batch durable. tmpfs has nothing to write.
bool syncReachesDisk(int folderFd)
{
    struct statfs info;
    if (::fstatfs(folderFd, &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2, ext3 and ext4
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

} // namespace

struct MoveBatch::Folder {
    FileDescriptor fd;
    dev_t device = 0;
    bool syncReachesDisk = false;
    // Cleared of temporaries that stopped runs left.
    bool swept = false;
    // Entries changed since the last flush.
    bool changed = false;
};

struct MoveBatch::Waiting {
    qsizetype key = 0;
    Folder *from = nullptr;
    QByteArray fromName;
    Folder *to = nullptr;
    QByteArray toName;
    // The source as it was copied, and the copy once it has its name.
    struct stat copied {};
    struct stat placed {};
    std::unique_ptr<MoveTemporary> temporary;
    bool inPlace = false;
    bool over = false;
};

MoveBatch::MoveBatch(MoveFileOptions options) : m_options(std::move(options))
{
    // Each waiting copy holds a file open: half of what the process may open,
    // less some room for the rest of the program.
    struct rlimit limit {};
    const qint64 files = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                             ? qint64(limit.rlim_cur)
                             : 1024;
    m_capacity = qsizetype(std::clamp<qint64>((files - 256) / 2, 8, kMostWaiting));
}

MoveBatch::~MoveBatch() = default;

bool MoveBatch::full() const
{
    return qsizetype(m_waiting.size()) >= m_capacity;
}

bool MoveBatch::renames(const struct stat &examined, dev_t targetDevice) const
{
    const bool sameFileSystem = examined.st_dev == targetDevice && !m_options.alwaysCopy &&
                                !(m_options.copyWhenLinked && examined.st_nlink > 1);
    return sameFileSystem || !S_ISREG(examined.st_mode);
}

MoveBatch::Folder *MoveBatch::adopt(const QByteArray &key, int fd, int &error)
{
    auto folder = std::make_unique<Folder>();
    folder->fd.adopt(fd);
    struct stat info;
    if (!folder->fd.isValid() || ::fstat(folder->fd.get(), &info) != 0) {
        error = errno != 0 ? errno : EIO;
        return nullptr;
    }
    folder->device = info.st_dev;
    folder->syncReachesDisk = syncReachesDisk(folder->fd.get());
    Folder *result = folder.get();
    m_folders.emplace(key, std::move(folder));
    return result;
}

MoveBatch::Folder *MoveBatch::folderOf(const QByteArray &path, bool make, int &error)
{
    const QByteArray folderPath = path.isEmpty() ? QByteArrayLiteral(".") : path;
    const auto known = m_folders.find(folderPath);
    if (known != m_folders.end())
        return known->second.get();
    if (make && !ForceDirectories(folderPath)) {
        error = errno != 0 ? errno : ENOENT;
        return nullptr;
    }
    int fd = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may not be listed is still reached by the calls that take
    // a folder; it cannot be flushed.
    if (fd < 0 && errno == EACCES)
        fd = ::open(folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return adopt(folderPath, fd, error);
}

MoveBatch::Folder *MoveBatch::heldFolder(const OpenFolder &folder, int &error)
{
    // Named by its identity, so that a folder held twice is flushed once.
    const QByteArray key = '#' + QByteArray::number(quint64(folder.info.st_dev)) + ':' +
                           QByteArray::number(quint64(folder.info.st_ino));
    const auto known = m_folders.find(key);
    if (known != m_folders.end())
        return known->second.get();
    return adopt(key, ::fcntl(folder.fd, F_DUPFD_CLOEXEC, 0), error);
}

std::optional<FileResult> MoveBatch::start(qsizetype key, const QByteArray &source,
                                           const QByteArray &target, const struct stat &examined)
{
    const QByteArray fromName = ExtractFileName(source);
    const QByteArray toName = ExtractFileName(target);
    if (fromName.isEmpty() || toName.isEmpty())
        return FileResult::failed(FileResult::NotMovable);
    int error = 0;
    Folder *from = folderOf(ExtractFilePath(source), false, error);
    if (!from)
        return FileResult::failed(error);
    Folder *to = folderOf(ExtractFilePath(target), true, error);
    if (!to)
        return FileResult::failed(error);
    return startIn(key, *from, fromName, *to, toName, examined);
}

std::optional<FileResult> MoveBatch::startAt(qsizetype key, const OpenFolder &fromFolder,
                                             const QByteArray &fromName, const OpenFolder &toFolder,
                                             const QByteArray &toName, const struct stat &examined)
{
    for (const QByteArray &name : {fromName, toName}) {
        if (name.isEmpty() || name.contains('/') || name == "." || name == "..")
            return FileResult::failed(EINVAL);
    }
    if (renames(examined, toFolder.info.st_dev)) {
        MoveFileOptions options = m_options;
        options.examined = &examined;
        return TryMoveFileNoReplaceAt(fromFolder.fd, fromName, toFolder.fd, toName, options);
    }
    int error = 0;
    Folder *from = heldFolder(fromFolder, error);
    if (!from)
        return FileResult::failed(error);
    Folder *to = heldFolder(toFolder, error);
    if (!to)
        return FileResult::failed(error);
    return startIn(key, *from, fromName, *to, toName, examined);
}

std::optional<FileResult> MoveBatch::startIn(qsizetype key, Folder &fromFolder,
                                             const QByteArray &fromName, Folder &toFolder,
                                             const QByteArray &toName, const struct stat &examined)
{
    Folder *from = &fromFolder;
    Folder *to = &toFolder;
    if (renames(examined, to->device)) {
        // Renamed at once (the entry is durable with the journal's next
        // sync); a link across file systems is made whole in one call.
        MoveFileOptions options = m_options;
        options.examined = &examined;
        return TryMoveFileNoReplaceAt(from->fd.get(), fromName, to->fd.get(), toName, options);
    }

    // Spare a useless copy; putting the copy in place refuses a target anyway.
    struct stat existing;
    if (::fstatat(to->fd.get(), toName.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return FileResult::failed(FileResult::TargetExists);
    if (!to->swept) {
        RemoveStrayTemporariesOnce(to->fd.get(), m_options.runStart);
        to->swept = true;
    }
    // Not blocked by a fifo put in its place since it was looked at.
    const FileDescriptor input(::openat(from->fd.get(), fromName.constData(),
                                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!input.isValid())
        return errno == ENOENT || errno == ELOOP ? FileResult::failed(FileResult::ChangedMeanwhile)
                                                 : lastError();
    auto waiting = std::make_unique<Waiting>();
    struct stat &before = waiting->copied;
    if (::fstat(input.get(), &before) != 0)
        return lastError();
    // The last look, through the open file: the file judged, untouched.
    if (!S_ISREG(before.st_mode) || !StatusUnchanged(examined, before))
        return FileResult::failed(FileResult::ChangedMeanwhile);

    waiting->temporary = std::make_unique<MoveTemporary>(to->fd.get());
    MoveTemporary &copy = *waiting->temporary;
    FileResult result = copy.create(m_options.namedTemporary);
    if (result.ok())
        result = CopyFileContent(input.get(), copy.fd(), qint64(before.st_size), m_options.copyStep,
                                 &m_roads[{before.st_dev, to->device}]);
    if (!result.ok())
        return result;
    // Owner first: changing it may clear set-id bits that the mode then restores.
    if (::fchown(copy.fd(), before.st_uid, before.st_gid) != 0) {
        // Only a privileged process may give a file away; the copy stays ours.
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    struct stat after;
    if (::fchmod(copy.fd(), before.st_mode & 07777) != 0 || ::futimens(copy.fd(), times) != 0 ||
        ::fstat(input.get(), &after) != 0)
        return lastError();
    // A source that changed while it was read is left for a later run.
    if (!StatusUnchanged(before, after))
        return FileResult::failed(FileResult::ChangedMeanwhile);
    waiting->key = key;
    waiting->from = from;
    waiting->fromName = fromName;
    waiting->to = to;
    waiting->toName = toName;
    m_waiting.push_back(std::move(waiting));
    return std::nullopt;
}

void MoveBatch::fail(Waiting &waiting, FileResult result,
                     QList<std::pair<qsizetype, FileResult>> &results)
{
    if (waiting.inPlace) {
        // The copy goes again, if its name still holds it, so that the file
        // is in one place only.
        struct stat found;
        const int folder = waiting.to->fd.get();
        const char *name = waiting.toName.constData();
        if (::fstatat(folder, name, &found, AT_SYMLINK_NOFOLLOW) == 0 &&
            found.st_dev == waiting.placed.st_dev && found.st_ino == waiting.placed.st_ino) {
            ::unlinkat(folder, name, 0);
            waiting.to->changed = true;
        }
        waiting.inPlace = false;
    }
    waiting.temporary.reset();
    waiting.over = true;
    results.append({waiting.key, result});
}

void MoveBatch::makeDurable(bool names, QList<std::pair<qsizetype, FileResult>> &results)
{
    std::vector<dev_t> synced;
    std::vector<Folder *> flushed;
    for (const std::unique_ptr<Waiting> &waiting : m_waiting) {
        if (waiting->over || (names && !waiting->inPlace))
            continue;
        Folder &to = *waiting->to;
        if (to.syncReachesDisk) {
            if (std::find(synced.begin(), synced.end(), to.device) != synced.end())
                continue;
            synced.push_back(to.device);
            if (::syncfs(to.fd.get()) == 0)
                continue;
            // Nothing written on that file system is sure to be on disk.
            const FileResult error = lastError();
            for (const std::unique_ptr<Waiting> &other : m_waiting) {
                if (!other->over && other->to->device == to.device)
                    fail(*other, error, results);
            }
            continue;
        }
        if (!names) {
            if (::fsync(waiting->temporary->fd()) != 0)
                fail(*waiting, lastError(), results);
            continue;
        }
        if (std::find(flushed.begin(), flushed.end(), &to) != flushed.end())
            continue;
        flushed.push_back(&to);
        if (::fsync(to.fd.get()) == 0)
            continue;
        const FileResult error = lastError();
        for (const std::unique_ptr<Waiting> &other : m_waiting) {
            if (!other->over && other->to == &to)
                fail(*other, error, results);
        }
    }
}

QList<std::pair<qsizetype, FileResult>> MoveBatch::finish()
{
    QList<std::pair<qsizetype, FileResult>> results;
    if (m_waiting.empty()) {
        m_folders.clear();
        return results;
    }
    // The copies' content on disk before any of them has a name.
    makeDurable(false, results);
    for (const std::unique_ptr<Waiting> &waiting : m_waiting) {
        if (waiting->over)
            continue;
        MoveTemporary &copy = *waiting->temporary;
        if (::fstat(copy.fd(), &waiting->placed) != 0) {
            fail(*waiting, lastError(), results);
            continue;
        }
        const FileResult placed = copy.putInPlace(waiting->toName, m_options.renameRoad);
        if (!placed.ok()) {
            fail(*waiting, placed, results);
            continue;
        }
        waiting->inPlace = true;
        const FileResult closed = copy.close();
        if (!closed.ok())
            fail(*waiting, closed, results);
    }
    // The names on disk before any source goes.
    makeDurable(true, results);
    for (const std::unique_ptr<Waiting> &waiting : m_waiting) {
        if (waiting->over)
            continue;
        if (m_options.copyPlaced)
            m_options.copyPlaced();
        const FileResult removed =
            TryRemoveIfStillCopied(waiting->from->fd.get(), waiting->fromName, waiting->copied,
                                   m_options.renameRoad, false);
        waiting->from->changed = true;
        if (!removed.ok()) {
            fail(*waiting, removed, results);
            continue;
        }
        waiting->over = true;
        results.append({waiting->key, FileResult::done()});
    }
    // Each folder whose entries changed is flushed once.
    for (const auto &entry : m_folders) {
        Folder &folder = *entry.second;
        if (folder.changed)
            ::fsync(folder.fd.get());
        folder.changed = false;
    }
    m_waiting.clear();
    m_folders.clear();
    return results;
}
