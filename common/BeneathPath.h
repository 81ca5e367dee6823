#pragma once

#include <QByteArray>
#include <sys/types.h>

// Opening files and folders below a root folder held open, without leaving
// it: a path relative to the root is resolved component by component, ".."
// never climbs above the root, and a symbolic link is followed only while it
// stays below the root (an absolute link is refused), as the kernel's
// openat2() with RESOLVE_BENEATH does; that call is used where the kernel has
// it, an equivalent walk by descriptors elsewhere. Failures return -1 with
// errno set: EXDEV when the path would leave the root, ELOOP after too many
// links, the system's own error otherwise. Descriptors are close-on-exec.

// How a path is resolved: the kernel's call where there is one (Best), or the
// walk by descriptors (Walk), which tests take on purpose.
enum class BeneathRoad { Best, Walk };

// open() of the entry at relative below rootFd with flags and mode. An empty
// relative path, or ".", is the root itself.
int OpenBeneath(int rootFd, const QByteArray &relative, int flags, mode_t mode = 0,
                BeneathRoad road = BeneathRoad::Best);

// The folder at relative below rootFd, open for reading where its permissions
// allow and as a bare handle (O_PATH) otherwise: either serves the *at() calls.
int OpenFolderBeneath(int rootFd, const QByteArray &relative, BeneathRoad road = BeneathRoad::Best);

// The same folder, its missing folders made on the way with mode (less the
// umask), never through a link that leaves the root.
int MakeFoldersBeneath(int rootFd, const QByteArray &relative, mode_t mode = 0777);
