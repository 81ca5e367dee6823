#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <dirent.h>
#include <memory>
#include <optional>
#include <vector>

// A folder's entries as its listing gave them, their names packed one after
// another in one block: a folder of 100,000 files takes about 2 MB, not 8.
class ListedEntries {
public:
    size_t size() const { return m_entries.size(); }
    QByteArrayView name(size_t index) const
    {
        const Entry &entry = m_entries[index];
        return QByteArrayView(m_names.constData() + entry.offset, entry.length);
    }
    bool directory(size_t index) const { return m_entries[index].directory; }
    // A symbolic link that leads to a folder: a folder that no walk enters.
    bool folderLink(size_t index) const { return m_entries[index].folderLink; }

    void append(const char *name, size_t length, bool directory, bool folderLink);
    // Gives back the room kept for more entries.
    void squeeze();

private:
    struct Entry {
        qsizetype offset = 0;
        quint32 length = 0;
        bool directory = false;
        bool folderLink = false;
    };
    QByteArray m_names;
    std::vector<Entry> m_entries;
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
using FolderListing = std::shared_ptr<const ListedEntries>;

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
    // The same for folder (ending with the separator) and every folder below
    // it: what a walk that is done with them no longer needs kept.
    void forgetBeneath(const QByteArray &folder);

    // Reads one folder, for a search without listings.
    static FolderListing read(const QByteArray &folder);

private:
    QHash<QByteArray, FolderListing> m_listings;
};
