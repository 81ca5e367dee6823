#include "common/AtomicFile.h"

#include "common/FileDescriptor.h"
#include "common/FileSystem.h"
#include "common/LinkIntoPlace.h"
#include "common/StrayTemporaries.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

mode_t modeForNewFile()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Gives the anonymous file a fresh name of ours in the folder.
bool nameTemporary(int fd, int folder, QByteArray &temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = NewTemporaryName();
        const FileResult linked = LinkIntoPlace(fd, folder, candidate);
        if (linked.ok()) {
            temporary = candidate;
            return true;
        }
        if (linked.error != FileResult::TargetExists)
            return false;
    }
    return false;
}

} // namespace

std::optional<FileContent> ReadRegularFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    FileContent file;
    bool ok = ::fstat(fd, &file.info) == 0 && S_ISREG(file.info.st_mode);
    if (ok) {
        file.bytes.reserve(qsizetype(file.info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count == 0)
                break;
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            file.bytes.append(buffer, count);
        }
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return file;
}

std::optional<QByteArray> ReadWholeFile(const QByteArray &path)
{
    std::optional<FileContent> file = ReadRegularFile(path);
    if (!file)
        return std::nullopt;
    return std::move(file->bytes);
}

bool WriteFileAtomically(const QByteArray &path, const QByteArray &content)
{
    if (path.isEmpty())
        return false;
    QByteArray target = path;
    struct stat info;
    if (::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
        target = RealPath(path);
        if (target.isEmpty())
            return false;
    }
    // Names relative to the open folder: the temporary name may be longer
    // than the file's without the path growing past the limit.
    const QByteArray name = ExtractFileName(target);
    QByteArray folderPath = ExtractFilePath(target);
    if (folderPath.isEmpty())
        folderPath = ".";
    const FileDescriptor folder(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid() || name.isEmpty())
        return false;
    // What an earlier writer killed in the instant its temporary had a name left.
    RemoveStrayTemporariesOnce(folder.get(), ProcessStartTime());
    const bool exists = ::fstatat(folder.get(), name.constData(), &info, 0) == 0;
    bool ok = !exists || S_ISREG(info.st_mode);

    // An anonymous file leaves nothing behind if the process dies while it is
    // written; it gets a name only for the instant before the rename, locked
    // as ours all along so that no other writer takes it for a stray.
    bool anonymous = true;
    FileDescriptor file(ok ? OpenAnonymousFile(folder.get()) : -1);
    QByteArray temporary;
    if (ok && !file.isValid()) {
        anonymous = false;
        file.adopt(CreateNamedTemporary(folder.get(), temporary));
    }
    if (ok && anonymous && file.isValid())
        LockTemporary(file.get());
    ok = ok && file.isValid() && WriteAll(file.get(), content.constData(), size_t(content.size()));
    if (exists) {
        // Keeping the owner only succeeds when running with the right to do so.
        [[maybe_unused]] const int ignored =
            ok ? ::fchown(file.get(), info.st_uid, info.st_gid) : 0;
        ok = ok && ::fchmod(file.get(), info.st_mode & 07777) == 0;
    } else {
        ok = ok && ::fchmod(file.get(), modeForNewFile()) == 0;
    }
    ok = ok && ::fsync(file.get()) == 0;
    if (ok && anonymous)
        ok = nameTemporary(file.get(), folder.get(), temporary);
    // The lock stays with a second descriptor until the rename, once the close
    // has told of any late write error.
    const FileDescriptor lock(ok ? ::fcntl(file.get(), F_DUPFD_CLOEXEC, 0) : -1);
    ok = file.reset() && ok && lock.isValid();
    ok = ok && ::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) == 0;
    if (!ok && !temporary.isEmpty())
        ::unlinkat(folder.get(), temporary.constData(), 0);
    if (ok)
        ::fsync(folder.get());
    return ok;
}
