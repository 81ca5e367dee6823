#pragma once

#include <QByteArray>
#include <QHash>
#include <vector>

// One entry of a folder as its listing gave it.
struct ListedEntry {
    QByteArray name;
    bool directory = false;
};

// The listings of folders, each read from the disk once while this lives:
// names and types come from the folder read itself, with a status lookup only
// where the file system does not give the type. The count that sizes the
// gauge, the brake's count and the walk of a run all see one listing, so that
// a folder on a file share costs one pass, not three.
class FolderListings {
public:
    // The entries of folder (ending with the separator), "." and ".." left
    // out; none for a folder that cannot be read.
    const std::vector<ListedEntry> &entries(const QByteArray &folder);
    // The next look at folder reads it afresh.
    void forget(const QByteArray &folder) { m_listings.remove(folder); }

private:
    QHash<QByteArray, std::vector<ListedEntry>> m_listings;
};
