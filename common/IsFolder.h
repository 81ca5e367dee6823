#pragma once

#include "common/FileResult.h"

#include <QByteArray>

// Whether a folder is at path: done when it is; ENOTDIR when something else
// is there; the system's error when the path cannot be looked at (ENOENT when
// nothing is there, EACCES, ELOOP…).

// A symbolic link to a folder counts as a folder.
FileResult IsFolder(const QByteArray &path);

// A symbolic link is never followed: a link to a folder is not a folder (as a
// walk meets it, and as a disposal acts on it). A path ending with "/" still
// names what the link leads to, as everywhere in the system.
FileResult IsFolderNoFollow(const QByteArray &path);
