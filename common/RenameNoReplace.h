#pragma once

#include "common/FileResult.h"

#include <QByteArray>
#include <functional>

// Renaming an entry without ever replacing one: in one call where the file
// system can refuse to replace (renameat2 with RENAME_NOREPLACE), else by a
// fallback chosen for what the caller renames.

// What stands in for the one call on a file system that lacks it.
enum class RenameFallback {
    // A hard link, which never replaces, then the removal of the old name:
    // for names that nobody else changes meanwhile (our own temporaries), or
    // with a removal that checks what it removes.
    LinkThenRemove,
    // A plain rename to a name seen free just before: for a private name of
    // ours as the new name, where the old name must go in one step (a hard
    // link would leave it to be removed later, maybe as another file).
    RenameIfFree,
};

// The one call where there is one, or the fallback. Tests take the fallback
// on purpose, as on a file system without RENAME_NOREPLACE.
enum class RenameRoad { Best, Fallback };

struct RenameNoReplaceOptions {
    RenameFallback fallback = RenameFallback::LinkThenRemove;
    // With LinkThenRemove: removes the old name once the new one is linked,
    // and takes care of the new one should that fail. The default unlinks the
    // old name, and the new one again when that is refused.
    std::function<FileResult()> removeOldName;
    RenameRoad road = RenameRoad::Best;
};

// Renames fromName in fromFolder to toName in toFolder, each one component in
// a folder held open. TargetExists when toName is taken (a link there is
// never followed); EXDEV across file systems; the failing step's error
// otherwise, both names then as they were.
FileResult RenameNoReplace(int fromFolder, const QByteArray &fromName, int toFolder,
                           const QByteArray &toName, const RenameNoReplaceOptions &options = {});
