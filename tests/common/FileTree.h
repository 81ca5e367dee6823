#pragma once

// Small trees of files for the file-layer tests, made and read back by exact
// bytes with plain POSIX calls (not with the code under test).

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

inline QByteArray NativePath(const QString &path)
{
    return QFile::encodeName(path);
}

inline bool WriteTestFile(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

// The whole content; a null array when the file cannot be read.
inline QByteArray ReadTestFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    QByteArray content("");
    char block[65536];
    ssize_t got;
    while ((got = ::read(fd, block, sizeof block)) > 0) {
        content.append(block, got);
    }
    ::close(fd);
    return got < 0 ? QByteArray() : content;
}

inline bool PathExists(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

// Makes entries below root (which must exist). "a/b/" is a folder, "name -> target"
// a symbolic link, anything else a file holding its own relative path. Missing
// parent folders are made on the way.
inline bool MakeTree(const QByteArray &root, const QList<QByteArray> &entries)
{
    for (const QByteArray &entry : entries) {
        const qsizetype arrow = entry.indexOf(" -> ");
        const QByteArray relative = arrow >= 0 ? entry.left(arrow) : entry;
        qsizetype slash = -1;
        while ((slash = relative.indexOf('/', slash + 1)) >= 0) {
            const QByteArray folder = root + '/' + relative.left(slash);
            if (::mkdir(folder.constData(), 0755) != 0 && errno != EEXIST) {
                return false;
            }
        }
        if (relative.endsWith('/')) {
            continue;
        }
        const QByteArray path = root + '/' + relative;
        if (arrow >= 0) {
            if (::symlink(entry.mid(arrow + 4).constData(), path.constData()) != 0) {
                return false;
            }
        } else if (!WriteTestFile(path, relative)) {
            return false;
        }
    }
    return true;
}

// Every entry below root, sorted, in the notation of MakeTree (folders end
// with "/", links show their target); links are not followed.
inline QList<QByteArray> ListTree(const QByteArray &root, const QByteArray &prefix = {})
{
    QList<QByteArray> entries;
    DIR *dir = ::opendir((root + '/' + prefix).constData());
    if (dir == nullptr) {
        return entries;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        const QByteArray relative = prefix + name;
        const QByteArray path = root + '/' + relative;
        struct stat info;
        if (::lstat(path.constData(), &info) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            entries.append(relative + '/');
            entries.append(ListTree(root, relative + '/'));
        } else if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t length = ::readlink(path.constData(), target, sizeof target);
            entries.append(relative + " -> " + QByteArray(target, length > 0 ? length : 0));
        } else {
            entries.append(relative);
        }
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end());
    return entries;
}
