#include "purge/disposal/MoveSourceRemoval.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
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

// Renames within the folder without replacing anything. A file system that
// cannot rename that way gets a hard link, which never replaces, then an
// unlink of the old name; that road is taken only for names that the caller
// controls (a fresh private name or one it has just checked).
bool renameNoReplace(int folderFd, const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(folderFd, from.constData(), folderFd, to.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    if (::linkat(folderFd, from.constData(), folderFd, to.constData(), 0) != 0) {
        return false;
    }
    if (::unlinkat(folderFd, from.constData(), 0) != 0) {
        ::unlinkat(folderFd, to.constData(), 0);
        return false;
    }
    return true;
}

// Moves name aside to a private name: first the one that a later run and a
// restore look for, else a fresh random one. Without a renaming that refuses
// to replace, a plain rename to a name that was free a moment ago.
bool moveAside(int folderFd, const QByteArray &name, QByteArray &aside)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        aside = attempt == 0 ? SourceAsideName(name) : privateName();
        if (::renameat2(folderFd, name.constData(), folderFd, aside.constData(),
                        RENAME_NOREPLACE) == 0) {
            return true;
        }
        if (errno == EEXIST) {
            continue;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return false;
        }
        struct stat taken;
        if (::fstatat(folderFd, aside.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
            continue;
        }
        return ::renameat(folderFd, name.constData(), folderFd, aside.constData()) == 0;
    }
    return false;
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

bool RemoveIfStillCopied(int folderFd, const QByteArray &name, const struct stat &copied)
{
    QByteArray aside;
    if (!moveAside(folderFd, name, aside)) {
        return false; // gone, or the folder refuses: nothing was removed
    }
    struct stat found;
    if (::fstatat(folderFd, aside.constData(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameCopiedFile(found, copied) && ::unlinkat(folderFd, aside.constData(), 0) == 0) {
        ::fsync(folderFd);
        return true;
    }
    // Another file took the name during the copy: it goes back. Should yet
    // another have taken the name since, this one stays under the private name
    // rather than replace it.
    renameNoReplace(folderFd, aside, name);
    return false;
}
