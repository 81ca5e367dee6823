#pragma once

#include "common/FileResult.h"
#include "common/RenameNoReplace.h"
#include "common/StrayTemporaries.h"

#include <QByteArray>
#include <ctime>
#include <functional>
#include <sys/stat.h>

// How a move is carried out; the defaults are those of the program. Tests use
// the rest to take the copy road on one file system, to break or hold a copy
// halfway, and to take the roads of file systems without anonymous files or
// without a rename that refuses to replace.
struct MoveFileOptions {
    // Copy even when a rename would do.
    bool alwaysCopy = false;
    // Copy a file that has other links, so that the target shares its inode
    // with no other name.
    bool copyWhenLinked = false;
    // Copy into a named temporary even where an anonymous file would do.
    bool namedTemporary = false;
    // Renames as on a file system without RENAME_NOREPLACE.
    RenameRoad renameRoad = RenameRoad::Best;
    // Temporaries of ours last changed before this time, in a folder the copy
    // writes to, are removed before the copy.
    struct timespec runStart = ProcessStartTime();
    // Called after each block copied with the bytes copied so far; returning
    // false breaks the copy as a write error would (EIO).
    std::function<bool(qint64 copiedBytes)> copyStep;
    // Called once the copy is in place, just before the source is removed.
    std::function<void()> copyPlaced;
    // The source's status (lstat) when it was judged: a source that is not
    // that file untouched any more stays (ChangedMeanwhile).
    const struct stat *examined = nullptr;
};

// Moves one file (a symbolic link as a link) to target, which must not exist:
// an existing file is never replaced. On one file system the entry is renamed.
// Across file systems the content goes into a new file in the target folder
// (same permissions and modification time), is flushed to disk and linked
// into place without replacement; only then is the source removed, and only
// if its name still holds the very file that was copied. On failure the source
// is whole under its name, no copy and no temporary stays, and the result
// says why, as the step that failed found it: TargetExists, ChangedMeanwhile
// (the source changed or went while it was copied), NotMovable (a folder, or
// a fifo, socket or device to copy), or the system's error (EACCES, EPERM,
// ENOSPC, EDQUOT, EROFS, ENOENT…). Paths are handled relative to their
// folders, so a move fits the path length limit whenever both names do.
FileResult TryMoveFileNoReplace(const QByteArray &source, const QByteArray &target,
                                const MoveFileOptions &options = {});

// The same move between two folders that the caller holds open, each entry
// named by its one component (no "/", not "." or ".."), so that no component
// of a path can be swapped for a link between the caller's checks and the
// move. The caller's descriptors stay open and unchanged.
FileResult TryMoveFileNoReplaceAt(int fromFolderFd, const QByteArray &fromName, int toFolderFd,
                                  const QByteArray &toName, const MoveFileOptions &options = {});

// The same move, true when the file moved. On failure errno holds the
// system's error, EEXIST for a name taken, 0 for our other refusals.
bool MoveFileNoReplaceAt(int fromFolderFd, const QByteArray &fromName, int toFolderFd,
                         const QByteArray &toName, const MoveFileOptions &options = {});
