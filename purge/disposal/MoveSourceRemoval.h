#pragma once

#include "common/FileResult.h"
#include "common/RenameNoReplace.h"

#include <QByteArray>
#include <sys/stat.h>

// The private name that the entry name of a folder takes while its removal is
// checked: ".purge-" + the 16 lowercase hex digits of the 64-bit FNV-1a hash of
// the name's bytes + ".src". Being known in advance, it lets a later run or a
// restore find what a process stopped at that moment left.
QByteArray SourceAsideName(const QByteArray &name);

// Removes the entry name of the folder only if it is still the very file that
// was copied: same device and inode, same size and modification time as in
// copied. The entry is first renamed to a private name in the same folder
// (SourceAsideName, or a random one of the same form when that is taken), so
// that what is checked is what gets removed, whatever another process does to
// the name meanwhile. Anything else found there is put back under its name
// without replacing anything. On failure: ChangedMeanwhile when the name no
// longer holds the copied file (gone or another file), the failing step's
// error otherwise (a folder that refuses changes: EACCES, EROFS…).
// The folder is flushed after the removal unless the caller, removing many,
// flushes it once for all (flushFolder false).
FileResult TryRemoveIfStillCopied(int folderFd, const QByteArray &name, const struct stat &copied,
                                  RenameRoad road = RenameRoad::Best, bool flushFolder = true);

// The same, true when the file went.
bool RemoveIfStillCopied(int folderFd, const QByteArray &name, const struct stat &copied);
