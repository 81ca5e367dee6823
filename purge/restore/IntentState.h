#pragma once

#include "common/FileResult.h"

#include <QByteArray>
#include <sys/stat.h>

// What a move left of a file once it was stopped at any point, and the small
// steps that settle it. A move of S (in the base) to D (in the backup) runs:
// intent written; on one file system a rename (S or D, never both); across
// file systems a copy to a nameless file linked at D (never half a file at D),
// then S renamed to its aside name (SourceAsideName) in S's folder, checked,
// and unlinked; outcome written. So a stop leaves one of: S alone; S and a
// whole D with the same bytes; the aside of S and a whole D; D alone.
// A restore moves the other way and leaves the same shapes with the roles
// swapped (its aside sits beside D).
//
// Restore: ResolveAside(S, D) then ResolveAside(D, S), then InspectMove(S, D):
// D alone goes back to S; S and D identical: RemoveIdenticalCopy(S, D).
// The next purge run finishing a stopped move: ResolveAside(S, D) and
// ResolveAside(D, S) likewise, then InspectMove(S, D): S and D identical:
// RemoveIdenticalCopy(D, S), which is the move's own end; S alone: the move
// never happened; D alone: it did.
// Nothing here ever replaces an entry, and nothing is removed unless the same
// bytes are in the other place, in a file that is not the one removed.

// A file's place: one component in a folder held open. folder is -1 when the
// folder itself is missing, and then nothing is there.
struct FilePlace {
    int folder = -1;
    QByteArray name;
};

// Where a move that takes the file at place away puts it while the removal
// is checked.
FilePlace AsideOf(const FilePlace &place);

// The two places of a move, looked at once.
struct IntentState {
    bool sourcePresent = false;
    bool backupPresent = false;
    // A folder stands at the backup place: not a file of ours.
    bool backupIsFolder = false;
    // Both names lead to one file (same inode): one file, not two copies.
    bool sameFile = false;
    // Two files holding the same bytes (or two links with one target).
    bool identical = false;
    // The entries' own status where present (a link's, not its target's).
    struct stat source {};
    struct stat backup {};
};

IntentState InspectMove(const FilePlace &source, const FilePlace &backup);

enum class AsideResolution {
    None,    // no aside there
    Removed, // the other place holds the same bytes: the aside went
    PutBack, // it took its own name again, which was free
    Kept,    // its name is taken by another file, or the step failed
};

struct AsideOutcome {
    AsideResolution resolution = AsideResolution::None;
    // The aside's status, when there is one.
    struct stat aside {};
};

// Settles the aside that a stopped move left of the file at original, the
// copy having gone to counterpart: removed when counterpart holds the same
// bytes (the copy is whole), else put back under original's name when that is
// free, else kept. Only a regular file or a link counts as an aside. A dry
// run changes nothing and tells what would be done.
AsideOutcome ResolveAside(const FilePlace &original, const FilePlace &counterpart, bool dryRun);

// Removes the file at drop, only when keep holds the same bytes in another
// file and drop is still the very file compared (it is renamed aside and
// checked first, as a move's source is). True when it went.
bool RemoveIdenticalCopy(const FilePlace &keep, const FilePlace &drop);

// The same, saying why drop stayed: ENOENT when drop is missing,
// ChangedMeanwhile when keep does not (or no longer) hold the same bytes in
// another file, the failing step's error otherwise (EACCES, EROFS…).
FileResult TryRemoveIdenticalCopy(const FilePlace &keep, const FilePlace &drop);
