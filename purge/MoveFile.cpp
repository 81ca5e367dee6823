#include "purge/MoveFile.h"

#include "common/FileSystem.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t copyBlockSize = 1 << 20;

// Renames without ever replacing target. Where the file system cannot rename
// that way, a hard link (which never replaces either) and an unlink do it.
// On failure error holds the reason and both names are as they were.
bool renameNoReplace(const QByteArray &from, const QByteArray &to, int &error)
{
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    error = errno;
    if (error != EINVAL && error != ENOSYS) {
        return false;
    }
    if (link(from.constData(), to.constData()) != 0) {
        error = errno;
        return false;
    }
    if (unlink(from.constData()) != 0) {
        error = errno;
        unlink(to.constData());
        return false;
    }
    return true;
}

bool exists(const QByteArray &path)
{
    struct stat info;
    return lstat(path.constData(), &info) == 0;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    void adopt(int fd)
    {
        reset();
        m_fd = fd;
    }
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    // Closes now and tells whether the close went well (it can report a late
    // write error).
    bool reset()
    {
        const bool ok = m_fd < 0 || ::close(m_fd) == 0;
        m_fd = -1;
        return ok;
    }

private:
    int m_fd;
};

// A file beside the target that goes away unless it was put in place.
class TemporaryEntry {
public:
    explicit TemporaryEntry(const QByteArray &targetFolder) : m_folder(targetFolder) {}
    ~TemporaryEntry()
    {
        if (!m_path.isEmpty() && !m_kept) {
            unlink(m_path.constData());
        }
    }
    TemporaryEntry(const TemporaryEntry &) = delete;
    TemporaryEntry &operator=(const TemporaryEntry &) = delete;

    // Creates a new, unused name with create (which fails with EEXIST when the
    // name is taken). The name begins with "." so that the walks pass it by.
    template <typename Create> bool create(Create create)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray path =
                m_folder + ".purge-" +
                QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
            if (create(path)) {
                m_path = path;
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    const QByteArray &path() const { return m_path; }
    void keep() { m_kept = true; }

private:
    QByteArray m_folder;
    QByteArray m_path;
    bool m_kept = false;
};

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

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
        if (!writeAll(to, block.data(), size_t(got))) {
            return false;
        }
        copied += got;
        if (options.copyStep && !options.copyStep(copied)) {
            return false;
        }
    }
}

bool sameVersion(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

void syncFolder(const QByteArray &folder)
{
    FileDescriptor fd(
        ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.isValid()) {
        fsync(fd.get());
    }
}

// Puts the finished temporary entry in place and removes the source. Should
// the source refuse to go, the copy is taken back so that the file is in one
// place only.
bool finishCopy(TemporaryEntry &temporary, const QByteArray &source, const QByteArray &target)
{
    int error = 0;
    if (!renameNoReplace(temporary.path(), target, error)) {
        return false;
    }
    temporary.keep();
    syncFolder(ExtractFilePath(target));
    if (unlink(source.constData()) != 0) {
        unlink(target.constData());
        return false;
    }
    return true;
}

bool copyRegularFile(const QByteArray &source, const struct stat &sourceInfo,
                     const QByteArray &target, const MoveFileOptions &options)
{
    FileDescriptor input(::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat before;
    if (!input.isValid() || fstat(input.get(), &before) != 0 || !S_ISREG(before.st_mode) ||
        !sameVersion(before, sourceInfo)) {
        return false;
    }

    TemporaryEntry temporary(ExtractFilePath(target));
    FileDescriptor output;
    const bool created = temporary.create([&output](const QByteArray &path) {
        output.adopt(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        return output.isValid();
    });
    if (!created || !copyContent(input.get(), output.get(), options)) {
        return false;
    }

    // A source that changed while it was read is left for a later run.
    struct stat after;
    if (fstat(input.get(), &after) != 0 || !sameVersion(before, after)) {
        return false;
    }
    // Owner first: changing it may clear set-id bits that the mode then restores.
    if (fchown(output.get(), before.st_uid, before.st_gid) != 0) {
        // Only a privileged process may give a file away; the copy stays ours.
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    if (fchmod(output.get(), before.st_mode & 07777) != 0 || futimens(output.get(), times) != 0 ||
        fsync(output.get()) != 0 || !output.reset()) {
        return false;
    }
    return finishCopy(temporary, source, target);
}

bool copySymbolicLink(const QByteArray &source, const struct stat &sourceInfo,
                      const QByteArray &target)
{
    QByteArray destination(qsizetype(sourceInfo.st_size) + 1, '\0');
    const ssize_t length =
        readlink(source.constData(), destination.data(), size_t(destination.size()));
    if (length < 0 || length >= destination.size()) {
        return false; // changed since it was looked at
    }
    destination.truncate(length);

    TemporaryEntry temporary(ExtractFilePath(target));
    const bool created = temporary.create([&destination](const QByteArray &path) {
        return symlink(destination.constData(), path.constData()) == 0;
    });
    if (!created) {
        return false;
    }
    if (lchown(temporary.path().constData(), sourceInfo.st_uid, sourceInfo.st_gid) != 0) {
        // As for files: without privilege the link stays ours.
    }
    const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
    utimensat(AT_FDCWD, temporary.path().constData(), times, AT_SYMLINK_NOFOLLOW);
    return finishCopy(temporary, source, target);
}

} // namespace

bool MoveFileNoReplace(const QByteArray &source, const QByteArray &target,
                       const MoveFileOptions &options)
{
    if (source.isEmpty() || target.isEmpty()) {
        return false;
    }
    struct stat info;
    if (lstat(source.constData(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return false;
    }
    if (!options.alwaysCopy) {
        int error = 0;
        if (renameNoReplace(source, target, error)) {
            return true;
        }
        if (error != EXDEV) {
            return false;
        }
    }
    // Spare a useless copy; putting the copy in place refuses a target anyway.
    if (exists(target)) {
        return false;
    }
    if (S_ISREG(info.st_mode)) {
        return copyRegularFile(source, info, target, options);
    }
    if (S_ISLNK(info.st_mode)) {
        return copySymbolicLink(source, info, target);
    }
    return false; // fifos, sockets and devices are not copied
}
