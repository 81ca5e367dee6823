#pragma once

#include <QByteArray>
#include <optional>

// The whole content of a file; nothing when it cannot be opened or read.
std::optional<QByteArray> ReadWholeFile(const QByteArray &path);

// Replaces the file's content all at once: the new content goes to a new file
// in the same folder (anonymous until it is complete, where the file system
// allows it), is flushed to disk and renamed over the file, so a crash leaves
// either the old or the new content and, on such file systems, no temporary
// file. An existing file keeps its permissions and owner; a link is followed.
// False on any failure, the file then being unchanged.
bool WriteFileAtomically(const QByteArray &path, const QByteArray &content);
