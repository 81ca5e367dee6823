#pragma once

struct stat;

// Whether two states of a file are the same: the same file (device and
// inode), the same size and the same times.
bool SameFileState(const struct stat &a, const struct stat &b);

// How long ago, by this machine's clock, the file of that state was last
// changed (its later time of data and status change); negative for a file
// dated in the future.
long long NanosecondsSinceLastChange(const struct stat &info);

// Whether the file system keeps only whole seconds in the times of that state.
bool HasWholeSecondTimes(const struct stat &info);

// Whether the open file fd, whose state was info, is at rest: its state
// stays the same for a moment (a tenth of a second; a little over two where
// the file system keeps whole seconds, since a change within the same second
// need not show). A change made after that moment shows in its times, so a
// reading that follows can tell whether the file changed meanwhile. On a
// local file system, a file whose times say it was last changed longer ago
// than that is at rest at once: the kernel dates changes by this machine's
// clock, if coarsely. fromServer (see FileStateOf): a network file system
// dates them by the server's clock, so its files are always watched.
bool IsAtRest(int fd, const struct stat &info, bool fromServer);
