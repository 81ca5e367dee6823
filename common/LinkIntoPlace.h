#pragma once

#include "common/FileResult.h"

#include <QByteArray>

// A file written without a name (O_TMPFILE), so that nothing is left behind
// whatever happens to the process, and given its name once it is whole.

// A new anonymous file in the folder, for writing, mode 0600; -1 with errno
// set on failure. AnonymousFilesUnsupported(errno) then says whether the file
// system (or the kernel) has no such files, so that a named temporary must do.
int OpenAnonymousFile(int folderFd);
bool AnonymousFilesUnsupported(int error);

// How the file gets its name: through its /proc/self/fd entry, or where /proc
// is missing by its descriptor (AT_EMPTY_PATH, which needs a privilege). Tests
// take the second road on purpose.
enum class LinkRoad { Best, ByDescriptor };

// Gives the open file fd the name name in the folder; never replaces an
// existing entry (TargetExists then), never follows a link at name.
FileResult LinkIntoPlace(int fd, int folderFd, const QByteArray &name,
                         LinkRoad road = LinkRoad::Best);
