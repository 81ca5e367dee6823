#pragma once

#include <QByteArray>
#include <QHash>
#include <dirent.h>
#include <memory>
#include <optional>
#include <vector>

// One entry of a folder as its listing gave it.
struct ListedEntry {
    QByteArray name;
    bool directory = false;
    // A symbolic link that leads to a folder: a folder that no walk enters.
    bool folderLink = false;
};

// What a folder read says of one entry; none when it went since it was
// listed. A status lookup is made only where the file system does not give
// the type, or for a link.
struct EntryKind {
    bool directory = false;
    bool folderLink = false;
};
std::optional<EntryKind> KindOfEntry(DIR *folder, const dirent &entry);

// A folder's entries, shared: a holder keeps them valid whatever becomes of
// the listings that handed them out.
using FolderListing = std::shared_ptr<const std::vector<ListedEntry>>;

// The listings of folders, each read from the disk once while this lives:
// names and types come from the folder read itself (KindOfEntry). The count
// that sizes the gauge, the brake's count and the walk of a run all see one
// listing, so that a folder on a file share costs one pass, not three.
class FolderListings {
public:
    // The entries of folder (ending with the separator), "." and ".." left
    // out; none for a folder that cannot be read.
    FolderListing entries(const QByteArray &folder);
    // The next look at folder reads it afresh.
    void forget(const QByteArray &folder) { m_listings.remove(folder); }

    // Reads one folder, for a search without listings.
    static FolderListing read(const QByteArray &folder);

private:
    QHash<QByteArray, FolderListing> m_listings;
};
