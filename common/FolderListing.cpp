/*
 * Reads folders into packed lists of names and types, and keeps each list under its folder's path
 * so that later looks do not touch the disk. Every entry goes through KindOfEntry before it is
 * appended, and one whose kind cannot be told is left out. Finished lists are shared as const, so
 * forgetting a folder never pulls a list from under its holder. Keys are compared byte by byte:
 * one folder spelled two ways is read twice.
 */
#include "common/FolderListing.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

std::optional<EntryKind> KindOfEntry(DIR *folder, const dirent &entry)
{
    bool directory = entry.d_type == DT_DIR;
    bool link = entry.d_type == DT_LNK;
    if (entry.d_type == DT_UNKNOWN) {
        struct stat info;
        if (::fstatat(::dirfd(folder), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        directory = S_ISDIR(info.st_mode);
        link = S_ISLNK(info.st_mode);
    }
    // Windows reports a link to a folder as a folder: it is never taken for a
    // file, and never entered. A dangling link stays a file entry.
    if (link) {
        struct stat target;
        // This lookup follows the link. It fails for a dangling one, which then falls through as a
        // plain file entry.
        if (::fstatat(::dirfd(folder), entry.d_name, &target, 0) == 0 && S_ISDIR(target.st_mode))
            return EntryKind{true, true};
    }
    return EntryKind{directory, false};
}

void ListedEntries::append(const char *name, size_t length, bool directory, bool folderLink)
{
    // The offset is taken before the name goes in. "ab" then "cde" get offsets 0 and 2, with no
    // terminator between them.
    m_entries.push_back({m_names.size(), quint32(length), directory, folderLink});
    m_names.append(name, qsizetype(length));
}

void ListedEntries::squeeze()
{
    m_names.squeeze();
    m_entries.shrink_to_fit();
}

FolderListing FolderListings::read(const QByteArray &folder)
{
    auto entries = std::make_shared<ListedEntries>();
    DIR *dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
    // A folder that cannot be opened gives an empty list, which entries() keeps like any other
    // until it is forgotten.
    if (dir == nullptr)
        return entries;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        if (const std::optional<EntryKind> kind = KindOfEntry(dir, *entry))
            entries->append(name, std::strlen(name), kind->directory, kind->folderLink);
    }
    ::closedir(dir);
    entries->squeeze();
    return entries;
}

FolderListing FolderListings::entries(const QByteArray &folder)
{
    auto found = m_listings.constFind(folder);
    if (found != m_listings.constEnd())
        return *found;
    FolderListing listing = read(folder);
    m_listings.insert(folder, listing);
    return listing;
}

void FolderListings::forgetBeneath(const QByteArray &folder)
{
    // The trailing separator matters to this prefix test: "/a/b/" matches "/a/b/c/" but not
    // "/a/bc/".
    m_listings.removeIf([&](const QHash<QByteArray, FolderListing>::iterator &listed) {
        return listed.key().startsWith(folder);
    });
}
