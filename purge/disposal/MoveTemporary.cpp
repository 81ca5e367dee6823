/*
 * Carries one copy from an unfinished file to its final name, inside a folder descriptor that it
 * borrows and does not close. An empty m_name marks the anonymous road, and settles both how
 * putInPlace names the file and whether the destructor has anything to unlink. An anonymous file
 * must be put in place while its descriptor is still open, as the link is made from that
 * descriptor.
 */
#include "purge/disposal/MoveTemporary.h"

#include "common/LinkIntoPlace.h"
#include "common/StrayTemporaries.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

MoveTemporary::~MoveTemporary()
{
    if (!m_name.isEmpty() && !m_inPlace) {
        ::unlinkat(m_folderFd, m_name.constData(), 0);
    }
}

FileResult MoveTemporary::create(bool named)
{
    if (!named) {
        m_file.adopt(OpenAnonymousFile(m_folderFd));
        if (m_file.isValid()) {
            return FileResult::done();
        }
        if (!AnonymousFilesUnsupported(errno)) {
            return FileResult::failed(errno);
        }
    }
    QByteArray name;
    m_file.adopt(CreateNamedTemporary(m_folderFd, name));
    if (!m_file.isValid()) {
        return FileResult::failed(errno);
    }
    m_name = name;
    return FileResult::done();
}

FileResult MoveTemporary::close()
{
    // Cleared first, so that an old errno is not taken for the close's own error.
    errno = 0;
    if (m_file.reset()) {
        return FileResult::done();
    }
    return FileResult::failed(errno != 0 ? errno : EIO);
}

FileResult MoveTemporary::putInPlace(const QByteArray &name, RenameRoad road)
{
    FileResult result;
    if (m_name.isEmpty()) {
        result = LinkIntoPlace(m_file.get(), m_folderFd, name);
    } else {
        // The temporary's name is ours alone: the hard link of the fallback
        // and the unlink of that name are safe.
        RenameNoReplaceOptions rename;
        rename.road = road;
        rename.removeOldName = [&] {
            ::unlinkat(m_folderFd, m_name.constData(), 0);
            return FileResult::done();
        };
        result = RenameNoReplace(m_folderFd, m_name, m_folderFd, name, rename);
    }
    m_inPlace = result.ok();
    return result;
}
