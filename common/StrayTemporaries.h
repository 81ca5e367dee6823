#pragma once

#include <QByteArray>
#include <ctime>

// The temporaries this program writes before a file gets its name: where a
// file system has no anonymous files, and for the instant an atomic write
// names its file before renaming it over the old one. Each is named as ours
// (".purge-" + 16 lowercase hex digits + ".tmp") and locked (flock) by the
// process writing it: the kernel drops the lock when that process dies, which
// tells a temporary left by a killed process from one still being written.

// When this process started: a temporary of ours changed before that and
// locked by nobody has no writer any more.
struct timespec ProcessStartTime();

// A fresh name of ours.
QByteArray NewTemporaryName();

// True for a name of ours, and for the shorter ones (fewer hex digits) that
// earlier versions gave.
bool IsTemporaryName(const QByteArray &name);

// Marks an open temporary as being written, for as long as it stays open. A
// file system without locks takes none, and then no other process can take
// one to remove the file either.
void LockTemporary(int fd);

// Creates and locks a new temporary of ours in the folder, for writing, with
// mode 0600, never over an existing entry. Its name goes to name; -1 with
// errno set on failure.
int CreateNamedTemporary(int folderFd, QByteArray &name);

// Removes from the folder the temporaries that processes which ended without
// cleaning up left there: entries named as ours, regular files, last changed
// before `before`, and locked by nobody. Anything else stays, whatever its name.
void RemoveStrayTemporaries(int folderFd, const struct timespec &before);

// The same, at most once per folder and time in this process, so that a
// writer may call it before each file it puts in a folder.
void RemoveStrayTemporariesOnce(int folderFd, const struct timespec &before);
