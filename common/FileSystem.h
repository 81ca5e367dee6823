#pragma once

#include <QByteArray>
#include <QString>

// Small file-system helpers with the Windows semantics the program relies on.

// True when a file (not a folder) exists at exactly that path.
bool FileExists(const QByteArray &path);

// Makes sure the folder exists, creating every missing level; accepts a
// trailing separator. True when the folder exists afterwards; otherwise errno
// says why (ENOTDIR when a file is in the way).
bool ForceDirectories(const QByteArray &folder);

// The absolute path with every link, "." and ".." resolved; empty when it
// cannot be resolved (a missing level among them), errno then saying why.
QByteArray RealPath(const QByteArray &path);

// The path made absolute against the working folder, by its bytes (a path
// need not be valid in any encoding); nothing else about it changes. The
// path itself when the working folder cannot be read.
QByteArray AbsolutePath(const QByteArray &path);

// Everything up to and including the last "/" (empty when there is none).
QByteArray ExtractFilePath(const QByteArray &path);
// Everything after the last "/".
QByteArray ExtractFileName(const QByteArray &path);

// The file-name part of a value that comes from the Windows world (a database
// column, a marker-file entry): what follows its last "\", "/" or ":".
QString WindowsFileName(const QString &value);

// The path of the entry of folder whose name equals name letter case aside
// (an exact match first); empty when there is none.
QByteArray FindFileNoCase(const QByteArray &folder, const QByteArray &name);

// Deletes one file (a symbolic link is removed as a link). False when nothing
// is there, when the path names a folder, when the file is read-only (no write
// permission for its owner) or when the file system refuses.
bool DeleteFile(const QByteArray &path);
