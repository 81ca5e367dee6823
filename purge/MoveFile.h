#pragma once

#include <QByteArray>
#include <functional>

// How a move is carried out; the defaults are those of the program. Tests use
// the rest to take the copy road on one file system and to break a copy halfway.
struct MoveFileOptions {
    // Copy even when a rename would do.
    bool alwaysCopy = false;
    // Called after each block copied with the bytes copied so far; returning
    // false breaks the copy as a write error would.
    std::function<bool(qint64 copiedBytes)> copyStep;
};

// Moves one file (a symbolic link as a link) to target, which must not exist:
// an existing file is never replaced. On one file system the entry is renamed;
// across file systems the content goes into a temporary file beside target
// (same permissions and modification time), is flushed to disk, put in place
// without replacement, and only then is the source removed. On failure the
// source is untouched, nothing is left beside target, and the result is false.
bool MoveFileNoReplace(const QByteArray &source, const QByteArray &target,
                       const MoveFileOptions &options = {});
