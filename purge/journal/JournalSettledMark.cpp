/*
 * Stores a journal's byte size as decimal text in an extended attribute and later compares it with
 * the open file's present size, so a file that grew or shrank no longer matches.
 */
#include "purge/journal/JournalSettledMark.h"

#include <QByteArray>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr const char *kMarkName = "user.ostrivanel-purge.settled";

bool sizeOf(int fd, QByteArray &size)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    size = QByteArray::number(qint64(info.st_size));
    return true;
}

} // namespace

void MarkJournalSettled(int journalFd)
{
    QByteArray size;
    // Not marked before the lines it vouches for are on disk.
    if (::fdatasync(journalFd) != 0 || !sizeOf(journalFd, size))
        return;
    ::fsetxattr(journalFd, kMarkName, size.constData(), size_t(size.size()), 0);
}

bool JournalMarkedSettled(int journalFd)
{
    QByteArray size;
    if (!sizeOf(journalFd, size))
        return false;
    char mark[32];
    const ssize_t length = ::fgetxattr(journalFd, kMarkName, mark, sizeof mark);
    // A failed read gives -1, which no text length equals, so the bytes of mark are looked at only
    // when they were filled.
    return length == size.size() && QByteArray(mark, length) == size;
}
