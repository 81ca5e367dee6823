#include "purge/disposal/MoveSourceRemoval.h"

#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray privateName()
{
    return ".purge-" +
           QByteArray::number(QRandomGenerator::global()->generate64(), 16)
               .rightJustified(16, '0') +
           ".src";
}

// Moves name aside to a private name: first the one that a later run and a
// restore look for, else a fresh random one. The name must go in one step:
// without a renaming that refuses to replace, a plain rename to a private
// name that was free a moment ago.
FileResult moveAside(int folderFd, const QByteArray &name, QByteArray &aside, RenameRoad road)
{
    RenameNoReplaceOptions rename;
    rename.fallback = RenameFallback::RenameIfFree;
    rename.road = road;
    for (int attempt = 0; attempt < 100; ++attempt) {
        aside = attempt == 0 ? SourceAsideName(name) : privateName();
        const FileResult result = RenameNoReplace(folderFd, name, folderFd, aside, rename);
        if (result.error != FileResult::TargetExists) {
            return result;
        }
    }
    return FileResult::failed(EEXIST);
}

bool sameCopiedFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

QByteArray SourceAsideName(const QByteArray &name)
{
    // 64-bit FNV-1a over the name's bytes.
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char c : name) {
        hash ^= quint64(uchar(c));
        hash *= 0x100000001b3ULL;
    }
    return ".purge-" + QByteArray::number(hash, 16).rightJustified(16, '0') + ".src";
}

FileResult TryRemoveIfStillCopied(int folderFd, const QByteArray &name, const struct stat &copied,
                                  RenameRoad road, bool flushFolder)
{
    QByteArray aside;
    const FileResult setAside = moveAside(folderFd, name, aside, road);
    if (!setAside.ok()) {
        // Nothing was removed. A name gone since the copy: the file changed hands.
        return setAside.error == ENOENT ? FileResult::failed(FileResult::ChangedMeanwhile)
                                        : setAside;
    }
    struct stat found;
    FileResult result = FileResult::failed(FileResult::ChangedMeanwhile);
    if (::fstatat(folderFd, aside.constData(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameCopiedFile(found, copied)) {
        if (::unlinkat(folderFd, aside.constData(), 0) == 0) {
            if (flushFolder)
                ::fsync(folderFd);
            return FileResult::done();
        }
        result = FileResult::failed(errno);
    }
    // Another file took the name during the copy: it goes back. Should yet
    // another have taken the name since, this one stays under the private name
    // rather than replace it.
    RenameNoReplaceOptions putBack;
    putBack.road = road;
    RenameNoReplace(folderFd, aside, folderFd, name, putBack);
    return result;
}

bool RemoveIfStillCopied(int folderFd, const QByteArray &name, const struct stat &copied)
{
    return TryRemoveIfStillCopied(folderFd, name, copied).ok();
}
