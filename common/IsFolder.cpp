/*
 * Looks a path up, following a final link or not, and turns the answer into a FileResult through
 * one shared step. That step reads errno, so no other call may come between the lookup and it.
 */
#include "common/IsFolder.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

FileResult folderStatus(int looked, const struct stat &info)
{
    if (looked != 0)
        return FileResult::failed(errno);
    return S_ISDIR(info.st_mode) ? FileResult::done() : FileResult::failed(ENOTDIR);
}

} // namespace

FileResult IsFolder(const QByteArray &path)
{
    if (path.isEmpty())
        return FileResult::failed(ENOENT);
    struct stat info {};
    const int looked = ::stat(path.constData(), &info);
    return folderStatus(looked, info);
}

FileResult IsFolderNoFollow(const QByteArray &path)
{
    if (path.isEmpty())
        return FileResult::failed(ENOENT);
    struct stat info {};
    const int looked = ::lstat(path.constData(), &info);
    return folderStatus(looked, info);
}
