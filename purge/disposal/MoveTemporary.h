#pragma once

#include "common/FileDescriptor.h"

#include <QByteArray>
#include <ctime>

// The file that receives a copy in the target folder until it is put in place.
// Where the file system allows it the file has no name at all, so that nothing
// stays behind whatever happens to the process. Elsewhere it has a name marked
// as ours (".purge-<16 hex digits>.tmp") and is locked while it is written; the
// holder removes it unless it was put in place, and a killed process leaves it
// to removeStrays of a later run.
class MoveTemporary {
public:
    explicit MoveTemporary(int folderFd) : m_folderFd(folderFd) {}
    ~MoveTemporary();
    MoveTemporary(const MoveTemporary &) = delete;
    MoveTemporary &operator=(const MoveTemporary &) = delete;

    // Creates the file, writable, with mode 0600; named forces the road of file
    // systems without anonymous files.
    bool create(bool named);
    int fd() const { return m_file.get(); }
    // Closes the file, reporting a late write error.
    bool close() { return m_file.reset(); }

    // Gives the finished file its name in the folder; never replaces an
    // existing entry.
    bool putInPlace(const QByteArray &name);

    // Removes from the folder the temporaries that processes which ended
    // without cleaning up left there: entries named as ours, regular files,
    // last changed before runStart and locked by nobody.
    static void removeStrays(int folderFd, const struct timespec &runStart);

private:
    int m_folderFd;
    FileDescriptor m_file;
    QByteArray m_name; // empty for an anonymous file
    bool m_inPlace = false;
};
