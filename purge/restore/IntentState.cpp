/*
 * Examines what a stopped move left at its two places and settles it. Entries are looked at
 * through open folder descriptors, without following links, and told apart by inode before their
 * bytes are compared. ResolveAside deals with a file set aside, InspectMove then reports on the
 * two places, and TryRemoveIdenticalCopy drops the redundant copy. Asides must be settled before
 * InspectMove, because putting one back changes what it sees.
 */
#include "purge/restore/IntentState.h"

#include "common/ContentComparison.h"
#include "purge/disposal/MoveFile.h"
#include "purge/disposal/MoveSourceRemoval.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool statusOf(const FilePlace &place, struct stat &info)
{
    // A missing folder fails before the system call, so errno is not set in that case.
    return place.folder >= 0 &&
           ::fstatat(place.folder, place.name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool sameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The inode alone would miss a file rewritten in place, hence the size and the modification time
// to the nanosecond.
bool stillTheSame(const struct stat &a, const struct stat &b)
{
    return sameInode(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

FilePlace AsideOf(const FilePlace &place)
{
    return {place.folder, SourceAsideName(place.name)};
}

IntentState InspectMove(const FilePlace &source, const FilePlace &backup)
{
    IntentState state;
    state.sourcePresent = statusOf(source, state.source);
    state.backupPresent = statusOf(backup, state.backup);
    state.backupIsFolder = state.backupPresent && S_ISDIR(state.backup.st_mode);
    if (state.sourcePresent && state.backupPresent) {
        state.sameFile = sameInode(state.source, state.backup);
        // One inode needs no reading, so sameFile and identical are never both true.
        state.identical = !state.sameFile &&
                          SameEntryContent(source.folder, source.name, backup.folder, backup.name);
    }
    return state;
}

AsideOutcome ResolveAside(const FilePlace &original, const FilePlace &counterpart, bool dryRun)
{
    AsideOutcome outcome;
    const FilePlace aside = AsideOf(original);
    if (!statusOf(aside, outcome.aside) ||
        !(S_ISREG(outcome.aside.st_mode) || S_ISLNK(outcome.aside.st_mode)))
        return outcome;

    struct stat other;
    struct stat compared;
    // A counterpart that is a hard link to the aside is no second copy, so it falls through to the
    // put-back below, as differing bytes do.
    if (statusOf(counterpart, other) && !sameInode(other, outcome.aside) &&
        SameEntryContent(counterpart.folder, counterpart.name, aside.folder, aside.name,
                         &compared)) {
        if (dryRun) {
            outcome.resolution = AsideResolution::Removed;
            return outcome;
        }
        // The name is ours; still, only the file that was compared goes.
        struct stat now;
        // The status is taken again after the comparison, which may have been long; an aside
        // changed since then is kept.
        outcome.resolution = statusOf(aside, now) && stillTheSame(now, compared) &&
                                     ::unlinkat(aside.folder, aside.name.constData(), 0) == 0
                                 ? AsideResolution::Removed
                                 : AsideResolution::Kept;
        // Flushes the folder so that the removal survives a crash.
        if (outcome.resolution == AsideResolution::Removed)
            ::fsync(aside.folder);
        return outcome;
    }

    struct stat taken;
    // Tested ahead of the rename so that a dry run also reports Kept when the name is taken.
    if (statusOf(original, taken)) {
        outcome.resolution = AsideResolution::Kept;
        return outcome;
    }
    if (dryRun) {
        outcome.resolution = AsideResolution::PutBack;
        return outcome;
    }
    // A rename within the folder that refuses to replace anything.
    outcome.resolution =
        MoveFileNoReplaceAt(aside.folder, aside.name, original.folder, original.name)
            ? AsideResolution::PutBack
            : AsideResolution::Kept;
    return outcome;
}

FileResult TryRemoveIdenticalCopy(const FilePlace &keep, const FilePlace &drop)
{
    struct stat kept;
    struct stat dropped;
    if (!statusOf(keep, kept))
        return FileResult::failed(FileResult::ChangedMeanwhile);
    if (!statusOf(drop, dropped))
        return FileResult::failed(drop.folder < 0 ? ENOENT : errno);
    // Receives the status of drop as it was compared, which the removal then checks the file
    // against.
    struct stat compared;
    if (sameInode(kept, dropped) ||
        !SameEntryContent(keep.folder, keep.name, drop.folder, drop.name, &compared))
        return FileResult::failed(FileResult::ChangedMeanwhile);
    return TryRemoveIfStillCopied(drop.folder, drop.name, compared);
}

bool RemoveIdenticalCopy(const FilePlace &keep, const FilePlace &drop)
{
    return TryRemoveIdenticalCopy(keep, drop).ok();
}
