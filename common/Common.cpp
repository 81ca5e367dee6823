#include "common/Common.h"

#include "common/FileSearch.h"
#include "common/FileSystem.h"

#include <QList>
#include <utility>

namespace {

// Blanks and control characters, as the trimming of the pattern sees them.
bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

bool isBlankText(const QByteArray &text)
{
    for (const char c : text) {
        if (!isBlank(c)) {
            return false;
        }
    }
    return true;
}

bool isDotName(const QByteArray &name)
{
    return name.startsWith('.');
}

} // namespace

int CountFiles(const QByteArray &folder, const QByteArray &pattern, FolderListings *listings)
{
    const QByteArray base = AddBackslash(folder);
    const QByteArray mask = isBlankText(pattern) ? QByteArrayLiteral("*.*") : pattern;

    // Subfolders are walked after their folder is released, so that a deep tree
    // does not hold one open folder per level.
    int count = 0;
    QList<QByteArray> subfolders;
    SearchRec rec;
    {
        FileSearch search = listings ? FileSearch(*listings, base, mask, faAnyFile)
                                     : FileSearch(base, mask, faAnyFile);
        while (search.next(rec)) {
            if (isDotName(rec.Name)) {
                continue;
            }
            if (rec.isFolderToEnter()) {
                subfolders.append(rec.Name);
            } else if (!rec.isDirectory()) {
                ++count;
            }
        }
    }
    // Folders whose own names do not match are reached by a second pass; a
    // matching, non-hidden folder is thereby counted twice, as the letters walk
    // visits it twice.
    if (mask != "*.*") {
        FileSearch search = listings ? FileSearch(*listings, base, "*.*", faDirectory)
                                     : FileSearch(base, "*.*", faDirectory);
        while (search.next(rec)) {
            if (!isDotName(rec.Name) && rec.isFolderToEnter()) {
                subfolders.append(rec.Name);
            }
        }
    }
    for (const QByteArray &name : std::as_const(subfolders)) {
        count += CountFiles(base + name, mask, listings);
    }
    return count;
}

void DeleteIfExists(const QByteArray &filePath)
{
    if (FileExists(filePath)) {
        DeleteFile(filePath);
    }
}
