/*
 * Makes a file without a name and later gives it one with a hard link, which fails rather than
 * replace an existing entry. The descriptor from the first step must still be open at the second,
 * because the file is reached through it.
 */
#include "common/LinkIntoPlace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

FileResult linkFailure(int error)
{
    return FileResult::failed(error == EEXIST ? FileResult::TargetExists : error);
}

} // namespace

int OpenAnonymousFile(int folderFd)
{
    return ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

bool AnonymousFilesUnsupported(int error)
{
    // Older kernels read O_TMPFILE as O_DIRECTORY and answer EISDIR.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

FileResult LinkIntoPlace(int fd, int folderFd, const QByteArray &name, LinkRoad road)
{
    if (name.isEmpty())
        return FileResult::failed(ENOENT);
    if (road == LinkRoad::Best) {
        char procPath[64];
        std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
        // Each entry under /proc/self/fd is a symbolic link; AT_SYMLINK_FOLLOW makes linkat link
        // the open file behind it, not the entry itself.
        if (::linkat(AT_FDCWD, procPath, folderFd, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return FileResult::done();
        if (errno != ENOENT)
            return linkFailure(errno);
        // ENOENT: /proc is missing, or the folder went; the other road tells.
    }
    if (::linkat(fd, "", folderFd, name.constData(), AT_EMPTY_PATH) == 0)
        return FileResult::done();
    return linkFailure(errno);
}
