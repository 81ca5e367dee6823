#pragma once

#include "common/FileDescriptor.h"
#include "purge/PurgeOptions.h"
#include "purge/disposal/FileDisposal.h"
#include "purge/disposal/MoveFile.h"
#include "purge/journal/JournalEntry.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <ctime>
#include <functional>
#include <utility>

class JournalWriter;

// How a run disposes of files, fixed when it starts.
struct DisposalSettings {
    PurgeOptions options;
    // Counts and reports what would go, and touches nothing.
    bool dryRun = false;
    // When the run started, in the base file system's own time: a file
    // changed since is being written, and stays. Unset (zero), the disposal
    // takes it when it is made.
    struct timespec runStart {};
    // Files changed less than this many seconds ago stay; 0 keeps none.
    qint64 minAgeSeconds = 0;

    // The run starts now, as the base folder's file system tells time.
    struct timespec runStartNow() const;
};

// What a run's disposal did, file by file, added up.
struct DisposalFigures {
    // Files deleted or moved (in a dry run: that would be), and their bytes.
    int disposed = 0;
    qint64 disposedBytes = 0;
    // Files that could not be deleted or moved.
    int failed = 0;
    // Files kept because they were being written (changed during the run) or
    // because the table kept changing while they were confirmed.
    int unsettled = 0;
    // Files younger than the minimum age.
    int young = 0;
    // Files that a record named by the time they were to go.
    int referencedMeanwhile = 0;
};

// What becomes of each file that a walk finds unreferenced. In a real run the
// journal gets the intentions of a chunk of files, on disk, before any of them
// is touched, then one outcome line per file; the report gets the outcomes. In
// a dry run nothing is touched and the report says what would go. A file gone
// since it was listed has nothing to dispose of or record. An error writing
// the journal ends the run before the next file.
class PurgeDisposal : public FileDisposal {
public:
    // journal and report may be null; in a dry run nothing but the report is written.
    PurgeDisposal(DisposalSettings settings, JournalWriter *journal, JournalWriter *report);

    QList<bool> disposeOf(const QList<Candidate> &files,
                          const StillUnreferenced &stillUnreferenced) override;
    void keepUnsettled(const QList<Candidate> &files) override;
    void note(const QString &phase, const QByteArray &folder, const QString &text) override;
    bool stopped() const override { return m_stopped; }

    const DisposalSettings &settings() const { return m_settings; }
    // The run starts now: files changed before stay eligible.
    void restartClock() { m_settings.runStart = m_settings.runStartNow(); }
    const DisposalFigures &figures() const { return m_figures; }
    int disposedCount() const { return m_figures.disposed; }
    int failedCount() const { return m_figures.failed; }

    // Called after each file disposed of, for progress displays.
    std::function<void()> onDisposed;
    // Called for each file that stays for a reason, with its journal line.
    std::function<void(const JournalEntry &)> onKept;
    // Called with the lines that a report gets, as they are written.
    std::function<void(const QList<JournalEntry> &)> onReported;
    // Asked before each file: true ends the run after the file in hand.
    std::function<bool()> stopRequested;
    // How files are moved; tests take other roads or act mid-move.
    MoveFileOptions moveOptions;

private:
    struct Planned;
    // The open folder of a file, to name the file in; AT_FDCWD when no
    // folder is held open (the file is then named by its whole path).
    int heldFolderOf(const Candidate &file);
    void releaseFolder();
    void plan(const Candidate &candidate, QList<Planned> &planned, QList<JournalEntry> &kept);
    // Why a file whose status is info stays, counted in the figures; nullopt
    // when nothing in its status keeps it.
    std::optional<QString> reasonToStay(const struct stat &info);
    // Looks at the file right before it goes and deletes it unless that look
    // keeps it (then reason tells why); the look is written into planned.
    FileResult deleteAfterLastLook(Planned &planned, std::optional<QString> &reason);
    void carryOut(QList<Planned> &chunk, const StillUnreferenced &stillUnreferenced,
                  QList<bool> &results);
    JournalEntry line(const QString &phase, const QString &action, const QByteArray &source,
                      const QByteArray &destination, qint64 size, const QDateTime &modified) const;
    void record(const QList<JournalEntry> &entries, bool intentions);
    void tellKept(const QList<JournalEntry> &entries);

    DisposalSettings m_settings;
    JournalWriter *m_journal;
    JournalWriter *m_report;
    DisposalFigures m_figures;
    bool m_stopped = false;
    // Files in a chunk: grows while a chunk takes little time, so that a run
    // writes its intentions about every 100 ms at most.
    qsizetype m_chunkSize = 16;
    // Time the chunk in hand waited for its moves to reach the disk.
    qint64 m_durableWaitMilliseconds = 0;
    // While a call disposes of several files, the folder of the files in
    // hand stays open and each file is looked at and removed by its name in
    // it: a share then resolves the folder's path once, not twice per file.
    bool m_holdFolders = false;
    QByteArray m_heldFolderPath;
    FileDescriptor m_heldFolder;
    // A dry run's files: a walk that meets one again (a folder walked twice)
    // would no longer find it in a real run.
    QSet<QByteArray> m_wouldGo;
    // The files this run deleted, by a 64-bit hash of their path: one met
    // again is not announced a second time. (Two paths sharing a hash would
    // only keep a file.)
    QSet<size_t> m_deleted;
};
