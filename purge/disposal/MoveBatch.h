#pragma once

#include "common/FileResult.h"
#include "purge/disposal/FileCopy.h"
#include "purge/disposal/MoveFile.h"

#include <QByteArray>
#include <QList>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <vector>

// A folder that the caller holds open, and its status as taken then.
struct OpenFolder {
    int fd = -1;
    struct stat info {};
};

// Moves of many files, made durable together. Within one file system a file
// is renamed at once. Across file systems its content goes into a nameless
// file in the target folder and waits; finish() then makes every waiting copy
// durable at once (one sync of the target's file system where such a sync
// reaches the disk, else a flush per copy), gives each copy its name without
// replacing anything, makes the names durable, removes each source only if
// its name still holds the very file that was copied, and flushes each source
// folder once. Stopped at any point, it leaves every file whole in its place,
// or whole in both places, or set aside beside its place with a whole copy in
// the target (what IntentState settles); never part of a file under a name.
class MoveBatch {
public:
    explicit MoveBatch(MoveFileOptions options = {});
    ~MoveBatch();
    MoveBatch(const MoveBatch &) = delete;
    MoveBatch &operator=(const MoveBatch &) = delete;

    // Begins to move source, whose status (lstat) was examined when it was
    // judged, to target, making target's folder as needed. The result when
    // the move is over already (renamed, or refused: ChangedMeanwhile when
    // the source is no longer that file untouched); none while its copy
    // waits for finish().
    std::optional<FileResult> start(qsizetype key, const QByteArray &source,
                                    const QByteArray &target, const struct stat &examined);
    // The same between two folders that the caller holds open, each given
    // with its status (fstat) and each entry named by its one component.
    std::optional<FileResult> startAt(qsizetype key, const OpenFolder &from,
                                      const QByteArray &fromName, const OpenFolder &to,
                                      const QByteArray &toName, const struct stat &examined);
    // True when no more copies may wait: each holds a file open.
    bool full() const;
    // Ends the waiting moves; the result of each, by its key.
    QList<std::pair<qsizetype, FileResult>> finish();

private:
    struct Folder;
    struct Waiting;
    // Whether a file goes by a rename (or, for anything but a regular file,
    // by the one-file move) rather than by the batch's copy.
    bool renames(const struct stat &examined, dev_t targetDevice) const;
    Folder *folderOf(const QByteArray &path, bool make, int &error);
    Folder *heldFolder(const OpenFolder &folder, int &error);
    Folder *adopt(const QByteArray &key, int fd, int &error);
    std::optional<FileResult> startIn(qsizetype key, Folder &from, const QByteArray &fromName,
                                      Folder &to, const QByteArray &toName,
                                      const struct stat &examined);
    // Makes what the waiting moves wrote on each target file system durable;
    // those whose file system cannot get there fail.
    void makeDurable(bool names, QList<std::pair<qsizetype, FileResult>> &results);
    void fail(Waiting &waiting, FileResult result,
              QList<std::pair<qsizetype, FileResult>> &results);

    MoveFileOptions m_options;
    std::map<QByteArray, std::unique_ptr<Folder>> m_folders;
    std::vector<std::unique_ptr<Waiting>> m_waiting;
    // By source and target file system.
    std::map<std::pair<dev_t, dev_t>, CopyRoads> m_roads;
    qsizetype m_capacity;
};
