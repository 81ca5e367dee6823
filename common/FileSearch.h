#pragma once

#include "common/FolderListing.h"

#include <QByteArray>
#include <dirent.h>

// Attribute bits of a directory entry, as the Windows file search reports them.
constexpr int faReadOnly = 1;
constexpr int faHidden = 2;
constexpr int faSysFile = 4;
constexpr int faVolumeID = 8;
constexpr int faDirectory = 16;
constexpr int faArchive = 32;
constexpr int faAnyFile = 63;
// A link that leads to a folder (a reparse point on Windows): reported with
// faDirectory, and never entered.
constexpr int faSymLink = 0x400;

// One entry found by FileSearch: its name (exact bytes, without its folder) and
// its attribute bits. Only faDirectory, faHidden and faSymLink are ever set: a
// name that begins with "." is hidden, there are no system or volume entries,
// and the read-only and archive bits are not read (they would cost a stat per
// entry and play no part in the search).
struct SearchRec {
    QByteArray Name;
    int Attr = 0;

    bool isDirectory() const { return (Attr & faDirectory) != 0; }
    // A folder that a walk goes into: a link to a folder is none.
    bool isFolderToEnter() const { return isDirectory() && (Attr & faSymLink) == 0; }
};

// True when name matches pattern the way the Windows file search matches it:
// "*" any run of characters, "?" exactly one character (one UTF-8 sequence, or
// one byte where the name is not valid UTF-8), ASCII letters compared without
// regard to case, every other byte compared exactly. A pattern ending in ".*"
// also matches a name without a dot ("L*.*" matches "L100"; "*.*" matches every
// name).
bool MatchesMask(const QByteArray &name, const QByteArray &pattern);

// The enumeration of one folder's entries whose names match a pattern, filtered
// by an attribute mask (the FindFirst / FindNext / FindClose analogue).
//
//   FileSearch search(folder, "L*.*", faAnyFile);
//   SearchRec rec;
//   while (search.next(rec)) { ... folder + rec.Name ... }
//
// - folder: the folder path, with or without the trailing "/"; an empty folder
//   is the current folder. A folder that is missing or cannot be read yields no
//   entries.
// - An entry is returned when its name matches the pattern and, for a hidden
//   entry or a folder, when the mask holds every one of faHidden / faDirectory
//   that it has. Mask faAnyFile (63) returns every entry; mask faDirectory (16)
//   returns ordinary files and folders whose name does not begin with ".".
// - "." and ".." are never returned.
// - A symbolic link that leads to a folder is a folder entry marked faSymLink
//   (the mask treats it as a folder); any other link, dangling ones included,
//   is a file entry, as are fifos, sockets and devices.
// - The order is that of the file system.
// The folder is released when the search is destroyed (or by close()); a
// search over listings holds its folder's listing, which stays valid however
// the listings grow meanwhile.
class FileSearch {
public:
    FileSearch(const QByteArray &folder, const QByteArray &pattern, int attrMask);
    // The same search over the folder's listing in listings, read once for
    // every search of it.
    FileSearch(FolderListings &listings, const QByteArray &folder, const QByteArray &pattern,
               int attrMask);
    ~FileSearch();
    FileSearch(const FileSearch &) = delete;
    FileSearch &operator=(const FileSearch &) = delete;

    // True when the folder could be opened (a listing always can: an
    // unreadable folder's has no entries).
    bool isOpen() const { return m_dir != nullptr || m_listed != nullptr; }
    // The next matching entry; false when there is none left (then rec is left
    // unchanged).
    bool next(SearchRec &rec);
    // Releases the folder early; next() then returns false.
    void close();

private:
    // True, with rec filled, when the entry matches the pattern and the mask.
    bool accept(const char *name, size_t length, bool directory, bool folderLink,
                SearchRec &rec) const;

    DIR *m_dir = nullptr;
    FolderListing m_listed;
    size_t m_nextListed = 0;
    QByteArray m_pattern;
    int m_attrMask = 0;
    bool m_matchAll = false;
};
