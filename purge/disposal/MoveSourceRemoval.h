#pragma once

#include <QByteArray>
#include <sys/stat.h>

// Removes the entry name of the folder only if it is still the very file that
// was copied: same device and inode, same size and modification time as in
// copied. The entry is first renamed to a private name in the same folder, so
// that what is checked is what gets removed, whatever another process does to
// the name meanwhile. Anything else found there is put back under its name
// without replacing anything, and the result is false.
bool RemoveIfStillCopied(int folderFd, const QByteArray &name, const struct stat &copied);
