/*
 * Deletes or moves files in chunks and records what became of them. disposeOf plans a chunk,
 * records the files that planning already keeps, and passes the rest to carryOut, which records
 * the intentions of a real run before touching a file and the outcomes afterwards. Deletions are
 * examined right before they happen, moves and dry runs while they are planned. The figures, the
 * stop flag and the chunk size live in the object and carry over from one call to the next; the
 * held folder is released at the end of each call.
 */
#include "purge/disposal/PurgeDisposal.h"

#include "common/FileSystem.h"
#include "common/FileSystemClock.h"
#include "common/LocalTime.h"
#include "purge/disposal/DisposeFile.h"
#include "purge/disposal/MoveBatch.h"
#include "purge/journal/JournalWriter.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace {

// A chunk's intentions are on disk about this often at most, and a chunk
// never holds more files than this.
constexpr qint64 kChunkMilliseconds = 100;
constexpr qsizetype kMaxChunk = 1000;

const QString WrittenDuringRun = QStringLiteral("modifié pendant la purge");
const QString YoungerThanMinimum = QStringLiteral("plus récent que la durée --min-age");
const QString ReferencedMeanwhile = QStringLiteral("référencé entre-temps par une fiche");
const QString TableChanging =
    QStringLiteral("table en cours de modification\u00A0: référence non vérifiée");
const QString Interrupted = QStringLiteral("purge interrompue");
const QString StoppedByError = QStringLiteral("purge arrêtée par une erreur");
const QString AlreadyGone = QStringLiteral("déjà absent au moment de la suppression");

// One integer per time makes times comparable and lets an age be subtracted: 2 s and 5 ns give
// 2,000,000,005.
qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

struct timespec DisposalSettings::runStartNow() const
{
    // A dry run writes nothing, not even a temporary.
    return FileSystemNow(options.baseFolder, !dryRun);
}

// One file on its way from plan through carryOut. index is its place in the list given to
// disposeOf, which sets it after plan has put 0 there. For a deletion, info stays zeroed until
// deleteAfterLastLook fills it.
struct PurgeDisposal::Planned {
    qsizetype index;
    Candidate file;
    QByteArray path;
    struct stat info;
    JournalEntry intention;
};

// The dry-run test reads m_settings because the parameter has been moved from by then; this relies
// on m_settings being declared before m_journal. Without a journal in a dry run, record skips that
// step.
PurgeDisposal::PurgeDisposal(DisposalSettings settings, JournalWriter *journal,
                             JournalWriter *report)
    : m_settings(std::move(settings)), m_journal(m_settings.dryRun ? nullptr : journal),
      m_report(report)
{
    if (m_settings.runStart.tv_sec == 0 && m_settings.runStart.tv_nsec == 0)
        restartClock();
}

JournalEntry PurgeDisposal::line(const QString &phase, const QString &action,
                                 const QByteArray &source, const QByteArray &destination,
                                 qint64 size, const QDateTime &modified) const
{
    JournalEntry entry;
    entry.time = LocalTimeNow();
    entry.phase = phase;
    entry.action = action;
    entry.source = source;
    entry.destination = destination;
    entry.size = size;
    entry.modified = modified;
    return entry;
}

// Intentions go to the journal alone, all other lines also to the report and to onReported. The
// journal comes first: should its write throw, the report does not get lines that the journal
// lacks.
void PurgeDisposal::record(const QList<JournalEntry> &entries, bool intentions)
{
    if (entries.isEmpty())
        return;
    if (m_journal)
        m_journal->write(entries, intentions);
    if (m_report && !intentions)
        m_report->write(entries);
    if (onReported && !intentions)
        onReported(entries);
}

// The text travels in the destination field, as the reason of a kept file does; size -1 and a null
// time mark them as not applicable.
void PurgeDisposal::note(const QString &phase, const QByteArray &folder, const QString &text)
{
    record({line(phase, JournalAction::Noted, folder, text.toUtf8(), -1, QDateTime())}, false);
}

// The filter matters for carryOut, which passes all outcomes of a chunk, files moved or deleted
// included.
void PurgeDisposal::tellKept(const QList<JournalEntry> &entries)
{
    if (!onKept)
        return;
    for (const JournalEntry &entry : entries) {
        if (entry.action == JournalAction::Kept)
            onKept(entry);
    }
}

// Adds at most one entry, either to planned or to kept. A file that is gone, or that this run
// already dealt with, adds none.
void PurgeDisposal::plan(const Candidate &candidate, QList<Planned> &planned,
                         QList<JournalEntry> &kept)
{
    const QByteArray path = candidate.path();
    const QString &phase = candidate.phase;
    const bool move = m_settings.options.move;
    if (!move && !m_settings.dryRun) {
        if (m_deleted.contains(qHash(path)))
            return;
        // A deletion looks at its file once, right before it goes: the
        // intention names the file, the outcome gives its size and time.
        planned.append({0,
                        candidate,
                        path,
                        {},
                        line(phase, JournalAction::WouldDelete, path, {}, -1, QDateTime())});
        return;
    }
    struct stat info;
    // A file gone since the walk listed it has nothing to dispose of or record.
    const int folder = heldFolderOf(candidate);
    const QByteArray &name = folder == AT_FDCWD ? path : candidate.name;
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (m_settings.dryRun && m_wouldGo.contains(path))
        return;
    const QDateTime modified = ModifiedTimeOf(info);
    if (const std::optional<QString> reason = reasonToStay(info)) {
        kept.append(
            line(phase, JournalAction::Kept, path, reason->toUtf8(), info.st_size, modified));
        return;
    }
    QByteArray target;
    if (move) {
        // Without a target the file counts as failed and stays. No intention is written for it,
        // since it never enters the chunk.
        const std::optional<QByteArray> found =
            DisposalTarget(m_settings.options, candidate.folder, candidate.name);
        if (!found) {
            ++m_figures.failed;
            kept.append(line(phase, JournalAction::Kept, path,
                             (QStringLiteral("déplacement impossible\u00A0: ") +
                              FileResultText(FileResult::failed(FileResult::OutsideBase)))
                                 .toUtf8(),
                             info.st_size, modified));
            return;
        }
        target = *found;
    }
    // The status judged here stays with the plan: carryOut hands it to batch.start, and its size
    // goes into disposedBytes.
    planned.append({0, candidate, path, info,
                    line(phase, move ? JournalAction::WouldMove : JournalAction::WouldDelete, path,
                         target, info.st_size, modified)});
}

std::optional<QString> PurgeDisposal::reasonToStay(const struct stat &info)
{
    // The later of the two times counts, because a modification time can be set back by a program
    // while that very change renews the status-change time.
    const qint64 changed = std::max(nanoseconds(info.st_mtim), nanoseconds(info.st_ctim));
    // Stamped at the start or later: written since it began. A file written,
    // replaced or linked anew during the run gets a new status-change time.
    if (changed >= nanoseconds(m_settings.runStart)) {
        ++m_figures.unsettled;
        return WrittenDuringRun;
    }
    // With a start at 1000 s and a minimum age of 60 s, a file changed at 940 s may go and one
    // changed at 941 s stays as too young. One changed at 1000 s was already caught above, so a
    // file enters only one of the two figures.
    if (m_settings.minAgeSeconds > 0 &&
        changed > nanoseconds(m_settings.runStart) - m_settings.minAgeSeconds * 1'000'000'000) {
        ++m_figures.young;
        return YoungerThanMinimum;
    }
    return std::nullopt;
}

// When reason is set, reasonToStay has already counted the file. The caller must then only write
// the line: passing the returned ChangedMeanwhile to settle as well would count the file a second
// time.
FileResult PurgeDisposal::deleteAfterLastLook(Planned &planned, std::optional<QString> &reason)
{
    const int folder = heldFolderOf(planned.file);
    const QByteArray &name = folder == AT_FDCWD ? planned.path : planned.file.name;
    struct stat &now = planned.info;
    if (::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return FileResult::failed(errno);
    // The intention was journalled with size -1 and no time. Filling both in now gives the outcome
    // line made from it the values of the file that goes.
    planned.intention.size = now.st_size;
    planned.intention.modified = ModifiedTimeOf(now);
    reason = reasonToStay(now);
    if (reason)
        return FileResult::failed(FileResult::ChangedMeanwhile);
    // Tested before the write permission, so that a folder is reported as NotMovable even when it
    // is write-protected.
    if (S_ISDIR(now.st_mode))
        return FileResult::failed(FileResult::NotMovable);
    // The owner's write permission stands for the Windows read-only attribute;
    // a link has none of its own and is removed as a link.
    if (!S_ISLNK(now.st_mode) && (now.st_mode & S_IWUSR) == 0)
        return FileResult::failed(FileResult::ReadOnly);
    if (::unlinkat(folder, name.constData(), 0) != 0)
        return FileResult::failed(errno);
    // Noted only after the unlink succeeded: a file that stayed is planned and looked at again if
    // the walk meets it again.
    m_deleted.insert(qHash(planned.path));
    return FileResult::done();
}

// Touches no file. Each one still present gets a kept line and counts as unsettled; lstat makes a
// symbolic link count as itself, even when its target is gone.
void PurgeDisposal::keepUnsettled(const QList<Candidate> &files)
{
    QList<JournalEntry> kept;
    for (const Candidate &candidate : files) {
        struct stat info;
        const QByteArray path = candidate.path();
        if (::lstat(path.constData(), &info) != 0)
            continue;
        ++m_figures.unsettled;
        kept.append(line(candidate.phase, JournalAction::Kept, path, TableChanging.toUtf8(),
                         info.st_size, ModifiedTimeOf(info)));
    }
    record(kept, false);
    tellKept(kept);
}

// Two numberings meet here: the batch and waiting use the position in the chunk, while results and
// stillUnreferenced use planned.index. If plan kept files[4], position 4 of the first chunk can
// hold index 5.
void PurgeDisposal::carryOut(QList<Planned> &chunk, const StillUnreferenced &stillUnreferenced,
                             QList<bool> &results)
{
    const bool move = m_settings.options.move;
    if (!m_settings.dryRun) {
        QList<JournalEntry> intentions;
        intentions.reserve(chunk.size());
        for (const Planned &planned : std::as_const(chunk))
            intentions.append(planned.intention);
        // Written in one call before the first file is touched, and outside the try block: if it
        // throws, the chunk is left as it was and no outcomes follow.
        record(intentions, true);
    }

    QList<JournalEntry> outcomes;
    outcomes.reserve(chunk.size());
    // Writes the line only; any counting is done by the code that calls it.
    const auto keep = [&](const Planned &planned, const QString &reason) {
        outcomes.append(OutcomeOf(planned.intention, JournalAction::Kept, reason.toUtf8()));
    };
    const auto settle = [&](qsizetype position, FileResult result) {
        const Planned &planned = chunk[position];
        // A file that changed under the move is being used, which is no failure: it counts as
        // unsettled.
        if (result.error == FileResult::ChangedMeanwhile) {
            ++m_figures.unsettled;
            keep(planned, WrittenDuringRun);
            return;
        }
        if (!result.ok()) {
            ++m_figures.failed;
            keep(planned, (move ? QStringLiteral("déplacement impossible\u00A0: ")
                                : QStringLiteral("suppression impossible\u00A0: ")) +
                              FileResultText(result));
            return;
        }
        // A dry run has journalled no intention, so the "would" line itself serves as its outcome.
        outcomes.append(m_settings.dryRun
                            ? planned.intention
                            : OutcomeOf(planned.intention,
                                        move ? JournalAction::Moved : JournalAction::Deleted,
                                        planned.intention.destination));
        results[planned.index] = true;
        ++m_figures.disposed;
        m_figures.disposedBytes += planned.info.st_size;
        if (onDisposed)
            onDisposed();
    };
    // Moves across file systems wait in the batch, to be made durable together.
    MoveBatch batch(moveOptions);
    // Positions of moves begun but not settled. After an exception these files must be recorded as
    // staying, although the loop has already passed them.
    QSet<qsizetype> waiting;
    const auto finishBatch = [&] {
        QElapsedTimer flushing;
        flushing.start();
        const QList<std::pair<qsizetype, FileResult>> finished = batch.finish();
        // Read before the files are settled, so that only the batch's own wait is taken off the
        // chunk's time, not the callbacks.
        m_durableWaitMilliseconds += flushing.elapsed();
        for (const auto &[position, result] : finished) {
            waiting.remove(position);
            settle(position, result);
        }
    };
    // Declared outside the try block, because the catch needs to know where the loop stood.
    qsizetype done = 0;
    try {
        for (; done < chunk.size(); ++done) {
            const Planned &planned = chunk[done];
            if (!m_stopped && stopRequested && stopRequested())
                m_stopped = true;
            // Once set, the flag holds for the rest of the chunk without asking again. The
            // remaining files still get a line each, because their intentions may already be in
            // the journal.
            if (m_stopped) {
                keep(planned, Interrupted);
                continue;
            }
            // A dry run ends here for the file, without asking stillUnreferenced.
            if (m_settings.dryRun) {
                m_wouldGo.insert(planned.path);
                settle(done, FileResult::done());
                continue;
            }
            // Asked file by file and after the intentions are written, since a record may have
            // come to name the file since the walk.
            const Confirmation now = stillUnreferenced(planned.index);
            if (now == Confirmation::Referenced) {
                ++m_figures.referencedMeanwhile;
                keep(planned, ReferencedMeanwhile);
                continue;
            }
            if (now == Confirmation::Unsettled) {
                ++m_figures.unsettled;
                keep(planned, TableChanging);
                continue;
            }
            if (!move) {
                std::optional<QString> reason;
                // planned refers to this same element, so keep and settle see the size and time
                // that the last look stores in it.
                const FileResult deleted = deleteAfterLastLook(chunk[done], reason);
                if (reason) {
                    keep(planned, *reason);
                } else if (deleted.error == ENOENT) {
                    // Removed by someone else, or met again through another
                    // folder that leads to the same place: nothing of ours
                    // failed, and the intention is closed.
                    outcomes.append(
                        OutcomeOf(planned.intention, JournalAction::Noted, AlreadyGone.toUtf8()));
                } else {
                    settle(done, deleted);
                }
                continue;
            }
            // A result means that the move is already decided. An empty optional means that it
            // waits in the batch, and finish reports it later under the position given here.
            const std::optional<FileResult> moved =
                batch.start(done, planned.path, planned.intention.destination, planned.info);
            if (moved) {
                settle(done, *moved);
                continue;
            }
            waiting.insert(done);
            if (batch.full())
                finishBatch();
        }
        // Settles the moves still waiting before the outcomes are recorded. A stop request leads
        // here too, so moves already begun are completed.
        finishBatch();
    } catch (...) {
        // The files of the chunk that were not reached, or whose copy still
        // waited, stay; what was done is recorded.
        for (qsizetype rest = done; rest < chunk.size(); ++rest)
            keep(chunk[rest], StoppedByError);
        for (const qsizetype position : std::as_const(waiting))
            keep(chunk[position], StoppedByError);
        record(outcomes, false);
        throw;
    }
    record(outcomes, false);
    tellKept(outcomes);
}

// Holds one folder at a time, so the gain depends on files of the same folder following one
// another. The path is remembered even when the open fails: the folder's other files then go by
// their whole path without a new attempt each.
int PurgeDisposal::heldFolderOf(const Candidate &file)
{
    if (!m_holdFolders || file.folder.isEmpty())
        return AT_FDCWD;
    if (file.folder != m_heldFolderPath) {
        m_heldFolderPath = file.folder;
        // O_PATH needs no read permission on the folder; the descriptor only serves as the
        // starting point of fstatat and unlinkat.
        m_heldFolder.adopt(::open(file.folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    return m_heldFolder.isValid() ? m_heldFolder.get() : AT_FDCWD;
}

// The path has to be cleared with the descriptor. A leftover path would match the next call's
// first file of that folder and keep the folder from being opened again.
void PurgeDisposal::releaseFolder()
{
    m_holdFolders = false;
    m_heldFolder.reset();
    m_heldFolderPath.clear();
}

// The result has one slot per file, in the order given: true where the file was disposed of, or
// would be in a dry run. Files that were kept, already gone or not reached because of a stop stay
// false.
QList<bool> PurgeDisposal::disposeOf(const QList<Candidate> &files,
                                     const StillUnreferenced &stillUnreferenced)
{
    // Held for this call only: a folder renamed later is looked up afresh.
    m_holdFolders = files.size() > 1;
    const auto release = qScopeGuard([this] { releaseFolder(); });
    QList<bool> results(files.size(), false);
    qsizetype next = 0;
    while (next < files.size() && !m_stopped) {
        QElapsedTimer clock;
        clock.start();
        QList<Planned> chunk;
        QList<JournalEntry> kept;
        // Only planned files fill the chunk; files that are kept or gone are passed over and the
        // loop takes further ones.
        while (next < files.size() && chunk.size() < m_chunkSize) {
            const qsizetype before = chunk.size();
            plan(files[next], chunk, kept);
            if (chunk.size() > before)
                chunk.last().index = next;
            ++next;
        }
        // Recorded before carryOut, so that these lines are not lost if it throws.
        record(kept, false);
        tellKept(kept);
        if (!chunk.isEmpty())
            carryOut(chunk, stillUnreferenced, results);
        // The wait for a batch to reach the disk is the disk's, whatever the
        // batch's size: counted in, it would keep batches, and so their
        // syncs, small.
        const qint64 elapsed = clock.elapsed() - std::exchange(m_durableWaitMilliseconds, 0);
        // A chunk of 16 that took 30 ms makes the next limit 32, one that took 120 ms makes it 8,
        // and from 50 to 100 ms it stays, which keeps it from swinging back and forth. Growth from
        // 512 stops at 1000, and halving stops at 1, so the loop always advances.
        if (elapsed < kChunkMilliseconds / 2)
            m_chunkSize = std::min(kMaxChunk, m_chunkSize * 2);
        else if (elapsed > kChunkMilliseconds)
            m_chunkSize = std::max<qsizetype>(1, m_chunkSize / 2);
    }
    return results;
}
