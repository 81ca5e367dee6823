/*
 * Compares two open files, or two folder entries, by content and without moving the file offsets.
 * SameEntryContent looks at both entries first, settles two links by their targets, and opens two
 * regular files to hand them to SameContent. SameContent then checks the open descriptors
 * themselves and reads both in step through readAt. A failed system call gives false too, so false
 * means "not shown to be the same" rather than "different".
 */
#include "common/ContentComparison.h"

#include "common/FileDescriptor.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t blockSize = 1 << 18;

// Reads up to size bytes at offset, going on after interruptions and short
// reads; fewer only at the end of the file, -1 on an error.
ssize_t readAt(int fd, char *data, size_t size, off_t offset)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size - got, offset + off_t(got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // Only a read of 0 marks the end; stopping at a short read could make equal files give
        // unequal counts.
        if (n == 0) {
            break;
        }
        got += size_t(n);
    }
    return ssize_t(got);
}

// Opened without following a link and without blocking on a fifo put there
// since it was looked at.
int openEntry(int folder, const QByteArray &name)
{
    return ::openat(folder, name.constData(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool linkTarget(int folder, const QByteArray &name, QByteArray &target)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlinkat(folder, name.constData(), buffer, sizeof buffer);
    // readlinkat cuts a long target without an error and adds no terminating zero, so a completely
    // filled buffer is refused and the length is passed on.
    if (length < 0 || size_t(length) >= sizeof buffer) {
        return false;
    }
    target = QByteArray(buffer, length);
    return true;
}

} // namespace

bool SameContent(int fdA, int fdB)
{
    struct stat a;
    struct stat b;
    if (::fstat(fdA, &a) != 0 || ::fstat(fdB, &b) != 0 || !S_ISREG(a.st_mode) ||
        !S_ISREG(b.st_mode) || a.st_size != b.st_size) {
        return false;
    }
    std::vector<char> blockA(blockSize);
    std::vector<char> blockB(blockSize);
    for (off_t offset = 0;;) {
        const ssize_t gotA = readAt(fdA, blockA.data(), blockSize, offset);
        const ssize_t gotB = readAt(fdB, blockB.data(), blockSize, offset);
        // Unequal counts mean that a size changed after fstat.
        if (gotA < 0 || gotB < 0 || gotA != gotB) {
            return false;
        }
        // Two files of 300000 bytes compare 262144, then 37856 bytes, and end here on the third
        // round; two empty files end on the first.
        if (gotA == 0) {
            return true;
        }
        if (std::memcmp(blockA.data(), blockB.data(), size_t(gotA)) != 0) {
            return false;
        }
        offset += gotA;
    }
}

bool SameEntryContent(int folderA, const QByteArray &nameA, int folderB, const QByteArray &nameB,
                      struct stat *statusB)
{
    struct stat a;
    struct stat b;
    if (::fstatat(folderA, nameA.constData(), &a, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstatat(folderB, nameB.constData(), &b, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    if (S_ISLNK(a.st_mode) && S_ISLNK(b.st_mode)) {
        QByteArray targetA;
        QByteArray targetB;
        if (!linkTarget(folderA, nameA, targetA) || !linkTarget(folderB, nameB, targetB) ||
            targetA != targetB) {
            return false;
        }
        if (statusB) {
            *statusB = b;
        }
        return true;
    }
    if (!S_ISREG(a.st_mode) || !S_ISREG(b.st_mode)) {
        return false;
    }
    // Either name may have been replaced since fstatat, so SameContent tests type and size again
    // on what was really opened.
    const FileDescriptor fileA(openEntry(folderA, nameA));
    const FileDescriptor fileB(openEntry(folderB, nameB));
    if (!fileA.isValid() || !fileB.isValid() || !SameContent(fileA.get(), fileB.get())) {
        return false;
    }
    if (statusB && ::fstat(fileB.get(), statusB) != 0) {
        return false;
    }
    return true;
}
