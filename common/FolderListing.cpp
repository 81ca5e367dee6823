#include "common/FolderListing.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

std::vector<ListedEntry> readFolder(const QByteArray &folder)
{
    std::vector<ListedEntry> entries;
    DIR *dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
    if (dir == nullptr)
        return entries;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        bool directory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info;
            if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since it was listed
            directory = S_ISDIR(info.st_mode);
        }
        entries.push_back({QByteArray(name, qsizetype(std::strlen(name))), directory});
    }
    ::closedir(dir);
    return entries;
}

} // namespace

const std::vector<ListedEntry> &FolderListings::entries(const QByteArray &folder)
{
    auto found = m_listings.find(folder);
    if (found == m_listings.end())
        found = m_listings.insert(folder, readFolder(folder));
    return *found;
}
