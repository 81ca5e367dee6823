#pragma once

#include <QByteArray>
#include <sys/stat.h>

// Whether two open files hold the same bytes: the same size first, then the
// same content read from the start of each (their offsets are left alone).
// False when either cannot be read.
bool SameContent(int fdA, int fdB);

// Whether two entries, each named by one component in a folder held open,
// hold the same content: two regular files with the same bytes, or two
// symbolic links with the same target. Links are never followed; anything
// else (folders, fifos, devices) is never the same. When they are, statusB
// receives the status of what was read under nameB (for a regular file, that
// of the very file read), so that a caller can check it is still there before
// removing it.
bool SameEntryContent(int folderA, const QByteArray &nameA, int folderB, const QByteArray &nameB,
                      struct stat *statusB = nullptr);
