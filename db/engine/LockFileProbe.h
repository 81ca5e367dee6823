#pragma once

#include <QByteArray>

// True when another program holds the file at path: a byte-range lock over
// any part of it (open file description or classic POSIX locks, also those a
// file server forwards), a flock, or, on a local file system where this
// process owns the file or may take leases on any file (root), any open
// descriptor on this machine. A file that is there but cannot be probed
// (no read permission, a read error) counts as held, so that it stays. False
// when nothing is there, and for anything but a regular file (a link, a
// folder), which nobody locks.
//
// A few system calls, no waiting. This process must not hold the file open
// itself: its own descriptor would count as another holder, and closing the
// probe's descriptor would drop this process's classic POSIX locks on it.
bool LockFileHeld(const QByteArray &path);
