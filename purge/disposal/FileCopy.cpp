/*
 * Copies the content of one open file to another by the cheapest road that works: a clone, then
 * copy_file_range, then sendfile, then plain reads and writes. A road gives way to the next only
 * while it has copied nothing, so both descriptors are still at their starting positions. The step
 * callback hears the bytes copied so far and ends the copy with EIO by returning false. CopyRoads
 * carries what was learnt about closed roads from one call to the next.
 */
#include "purge/disposal/FileCopy.h"

#include "common/FileDescriptor.h"

#include <cerrno>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One mebibyte per call, which also sets how often step gets a chance to cancel.
constexpr size_t kBlock = 1 << 20;

FileResult lastError()
{
    return FileResult::failed(errno != 0 ? errno : EIO);
}

// The kernel cannot copy between these two files this way: another road may.
bool roadUnsupported(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == ENOTSUP || error == EBADF || error == EPERM || error == ETXTBSY;
}

// The kernel cannot copy this way between these two file systems at all.
bool roadClosedBetweenFileSystems(int error)
{
    return error == EXDEV || error == EOPNOTSUPP || error == ENOTSUP || error == ENOTTY ||
           error == ENOSYS;
}

enum class Road { CopyFileRange, SendFile };

// One road of the kernel's copy; nullopt when the road does not take these
// files at all (nothing was copied), so that the next one is tried.
std::optional<FileResult> kernelCopy(Road road, int from, int to, qint64 size,
                                     const std::function<bool(qint64)> &step)
{
    qint64 copied = 0;
    for (;;) {
        // Null offsets make both calls use and advance the descriptors' own positions, so each
        // round continues where the last one ended.
        const ssize_t got = road == Road::CopyFileRange
                                ? ::copy_file_range(from, nullptr, to, nullptr, kBlock, 0)
                                : ::sendfile(to, from, nullptr, kBlock);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Once bytes have been copied, the same error is final, since the next road would
            // start in mid-file with its count at zero.
            if (copied == 0 && roadUnsupported(errno))
                return std::nullopt;
            return lastError();
        }
        if (got == 0) {
            // Some file systems answer "nothing to copy" where they mean
            // "not this way".
            if (copied == 0 && size > 0)
                return std::nullopt;
            return FileResult::done();
        }
        copied += got;
        if (step && !step(copied))
            return FileResult::failed(EIO);
        // Reaching the expected size saves a last call that would only report the end. With size 0
        // the loop runs until the end of the file.
        if (size > 0 && copied >= size)
            return FileResult::done();
    }
}

FileResult readAndWrite(int from, int to, qint64 size, const std::function<bool(qint64)> &step)
{
    std::vector<char> block(kBlock);
    qint64 copied = 0;
    for (;;) {
        const ssize_t got = ::read(from, block.data(), block.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        if (got == 0)
            return FileResult::done();
        if (!WriteAll(to, block.data(), size_t(got)))
            return lastError();
        copied += got;
        if (step && !step(copied))
            return FileResult::failed(EIO);
        if (size > 0 && copied >= size)
            return FileResult::done();
    }
}

} // namespace

FileResult CopyFileContent(int from, int to, qint64 size, const std::function<bool(qint64)> &step,
                           CopyRoads *roads)
{
    CopyRoads untold;
    CopyRoads &known = roads ? *roads : untold;
    if (!known.noClone) {
        // A clone takes the whole file at once, so step is called a single time, with the full
        // size.
        if (::ioctl(to, FICLONE, from) == 0) {
            struct stat info;
            if (::fstat(to, &info) != 0)
                return lastError();
            if (step && !step(qint64(info.st_size)))
                return FileResult::failed(EIO);
            return FileResult::done();
        }
        // Only errors that concern the pair of file systems are remembered; EINVAL, for one,
        // leaves the clone to be tried again for the next file.
        known.noClone = roadClosedBetweenFileSystems(errno);
    }
    if (!known.noRangeCopy) {
        // kernelCopy can also decline after a zero-byte answer, which sets no errno. Without this
        // reset, the clone's leftover EOPNOTSUPP would then mark range copying as closed too.
        errno = 0;
        if (std::optional<FileResult> result =
                kernelCopy(Road::CopyFileRange, from, to, size, step))
            return *result;
        known.noRangeCopy = roadClosedBetweenFileSystems(errno);
    }
    if (std::optional<FileResult> result = kernelCopy(Road::SendFile, from, to, size, step))
        return *result;
    return readAndWrite(from, to, size, step);
}
