#pragma once

#include "common/FileDescriptor.h"
#include "common/FileResult.h"
#include "common/RenameNoReplace.h"

#include <QByteArray>

// The file that receives a copy in the target folder until it is put in place.
// Where the file system allows it the file has no name at all, so that nothing
// stays behind whatever happens to the process. Elsewhere it is a temporary of
// ours (common/StrayTemporaries.h), locked while it is written; the holder
// removes it unless it was put in place, and a killed process leaves it to
// RemoveStrayTemporaries of a later run.
class MoveTemporary {
public:
    explicit MoveTemporary(int folderFd) : m_folderFd(folderFd) {}
    ~MoveTemporary();
    MoveTemporary(const MoveTemporary &) = delete;
    MoveTemporary &operator=(const MoveTemporary &) = delete;

    // Creates the file, writable, with mode 0600; named forces the road of file
    // systems without anonymous files.
    FileResult create(bool named);
    int fd() const { return m_file.get(); }
    // Closes the file, reporting a late write error.
    FileResult close();

    // Gives the finished file its name in the folder; never replaces an
    // existing entry (TargetExists).
    FileResult putInPlace(const QByteArray &name, RenameRoad road = RenameRoad::Best);

private:
    int m_folderFd;
    FileDescriptor m_file;
    QByteArray m_name; // empty for an anonymous file
    bool m_inPlace = false;
};
