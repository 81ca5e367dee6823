#pragma once

#include <QByteArray>
#include <QtGlobal>

// Whether a file system of that statfs type keeps its files on another
// machine, or behind a user-space server (FUSE), so that attributes the kernel
// holds may be older than the file: NFS, SMB/CIFS, FUSE, 9p, AFS, Ceph and the
// like. Cluster file systems whose nodes share one disk count as local.
bool IsNetworkFileSystemType(quint64 type);

// The same for the file system that holds the open file fd; true when it
// cannot be told, since then a fresh look is the safe choice.
bool IsOnNetworkFileSystem(int fd);

// The same for a path.
bool IsOnNetworkFileSystem(const QByteArray &path);

struct stat;

// The state of the open file fd, as fstat gives it; with fromServer, asked of
// the server rather than taken from attributes the kernel keeps (statx with
// AT_STATX_FORCE_SYNC, which NFS, SMB and FUSE honour).
bool FileStateOf(int fd, struct stat &info, bool fromServer);
