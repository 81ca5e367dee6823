#pragma once

#include <QByteArray>
#include <optional>
#include <sys/stat.h>

// A regular file's whole content, and its status taken from the open file
// before reading, so that a change made while reading shows at the next look.
struct FileContent {
    QByteArray bytes;
    struct stat info {};
};
// Nothing when the path names no regular file or it cannot be read.
std::optional<FileContent> ReadRegularFile(const QByteArray &path);

// The whole content of a regular file; nothing when it cannot be opened or read.
std::optional<QByteArray> ReadWholeFile(const QByteArray &path);

// Replaces the file's content all at once: the new content goes to a new file
// in the same folder (anonymous until it is complete, where the file system
// allows it), is flushed to disk and renamed over the file, so a crash leaves
// either the old or the new content. The new file has a name only for the
// instant before the rename (on file systems without anonymous files, while
// it is written): a temporary of ours (common/StrayTemporaries.h), which the
// first write of a later process in that folder removes should this process
// be killed in that instant. An existing file keeps its permissions and
// owner; a link is followed. False on any failure, the file then being
// unchanged.
bool WriteFileAtomically(const QByteArray &path, const QByteArray &content);
