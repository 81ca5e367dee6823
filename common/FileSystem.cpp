#include "common/FileSystem.h"

#include "common/AddBackslash.h"
#include "common/FileSearch.h"
#include "common/IsFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray withoutTrailingSeparators(QByteArray path)
{
    while (path.endsWith('/')) {
        path.chop(1);
    }
    return path;
}

char foldAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Letter case aside: ASCII for any bytes, Unicode case folding when both names
// are valid UTF-8.
bool equalsIgnoringCase(const QByteArray &a, const QByteArray &b)
{
    if (a.size() == b.size()) {
        bool same = true;
        for (qsizetype i = 0; same && i < a.size(); ++i) {
            same = foldAscii(a[i]) == foldAscii(b[i]);
        }
        if (same) {
            return true;
        }
    }
    if (!a.isValidUtf8() || !b.isValidUtf8()) {
        return false;
    }
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

} // namespace

bool FileExists(const QByteArray &path)
{
    // Something other than a folder is there; a link is a file. Looked at
    // here rather than through IsFolderNoFollow, whose ENOTDIR also means a
    // file on the way, where nothing can be.
    struct stat info {};
    return !path.isEmpty() && ::lstat(path.constData(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool ForceDirectories(const QByteArray &folder)
{
    const QByteArray path = withoutTrailingSeparators(folder);
    if (path.isEmpty()) {
        // Only the root itself is left of a path made of separators.
        return !folder.isEmpty() && IsFolder(QByteArrayLiteral("/")).ok();
    }
    if (IsFolder(path).ok()) {
        return true;
    }
    const QByteArray parent = ExtractFilePath(path);
    if (!parent.isEmpty() && !ForceDirectories(parent)) {
        return false;
    }
    if (mkdir(path.constData(), 0777) == 0) {
        return true;
    }
    if (errno != EEXIST) {
        return false;
    }
    // Made meanwhile by another, or something else is in the way (ENOTDIR).
    const FileResult made = IsFolder(path);
    errno = made.error > 0 ? made.error : EEXIST;
    return made.ok();
}

QByteArray RealPath(const QByteArray &path)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return {};
    }
    char *resolved = ::realpath(path.constData(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    const QByteArray result(resolved);
    std::free(resolved);
    return result;
}

QByteArray ExtractFilePath(const QByteArray &path)
{
    return path.left(path.lastIndexOf('/') + 1);
}

QByteArray ExtractFileName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QString WindowsFileName(const QString &value)
{
    qsizetype last = -1;
    for (const QChar separator : {u'\\', u'/', u':'}) {
        last = std::max(last, value.lastIndexOf(separator));
    }
    return value.mid(last + 1);
}

QByteArray FindFileNoCase(const QByteArray &folder, const QByteArray &name)
{
    if (name.isEmpty()) {
        return {};
    }
    const QByteArray base = AddBackslash(folder);
    struct stat info;
    if (lstat((base + name).constData(), &info) == 0) {
        return base + name;
    }
    // Of several names that differ only in case, the first in byte order wins,
    // so that the choice does not depend on the order of the folder.
    QByteArray found;
    FileSearch search(base, QByteArrayLiteral("*"), faAnyFile);
    SearchRec rec;
    while (search.next(rec)) {
        if (equalsIgnoringCase(rec.Name, name) && (found.isEmpty() || rec.Name < found)) {
            found = rec.Name;
        }
    }
    return found.isEmpty() ? QByteArray() : base + found;
}

bool DeleteFile(const QByteArray &path)
{
    if (path.isEmpty()) {
        return false;
    }
    struct stat info;
    if (lstat(path.constData(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return false;
    }
    // The owner's write permission stands for the Windows read-only attribute;
    // a link has none of its own and is removed as a link.
    if (!S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        return false;
    }
    return unlink(path.constData()) == 0;
}

QByteArray AbsolutePath(const QByteArray &path)
{
    if (path.startsWith('/'))
        return path;
    char *cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return path;
    const QByteArray absolute = AddBackslash(QByteArray(cwd)) + path;
    std::free(cwd);
    return absolute;
}
