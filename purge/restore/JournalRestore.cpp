#include "purge/restore/JournalRestore.h"

#include "common/BeneathPath.h"
#include "common/Exception.h"
#include "common/FileDescriptor.h"
#include "common/LocalTime.h"
#include "common/PathText.h"
#include "purge/disposal/MoveBatch.h"
#include "purge/disposal/MoveFile.h"
#include "purge/disposal/MoveSourceRemoval.h"
#include "purge/restore/IntentState.h"
#include "purge/restore/RestoreReason.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString RestorePhase = QStringLiteral("restauration");

// Moves across file systems wait in a batch of at most this many files, or
// this long, before they are made durable together.
constexpr qsizetype kMostInBatch = 1000;
constexpr qint64 kBatchMilliseconds = 100;

// A path below one of the restore's folders: the folders on the way and the
// file's own name.
struct RelativePath {
    QList<QByteArray> folders;
    QByteArray name;

    QByteArray folder() const { return folders.join('/'); }
};

std::optional<RelativePath> relativePath(const std::optional<QByteArray> &below)
{
    if (!below)
        return std::nullopt;
    RelativePath path;
    path.folders = below->split('/');
    path.name = path.folders.takeLast();
    if (path.name.isEmpty() || path.name == "..")
        return std::nullopt;
    return path;
}

QByteArray joined(const QByteArray &root, const RelativePath &path, const QByteArray &name)
{
    QByteArray joinedPath = root;
    for (const QByteArray &folder : path.folders)
        joinedPath += '/' + folder;
    return joinedPath + '/' + name;
}

// A move announced and never followed by an outcome for the same file.
QList<bool> unresolvedIntents(const QList<JournalEntry> &entries)
{
    QList<bool> unresolved(entries.size(), false);
    QSet<QByteArray> settled;
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const JournalEntry &entry = entries[i];
        if (entry.action == JournalAction::Moved || entry.action == JournalAction::Deleted ||
            entry.action == JournalAction::Kept)
            settled.insert(entry.source);
        else if (entry.action == JournalAction::WouldMove)
            unresolved[i] = !settled.contains(entry.source);
    }
    return unresolved;
}

int openRoot(const QByteArray &folder, const QString &what, bool mayBeMissing)
{
    const int root = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0 && !(mayBeMissing && errno == ENOENT))
        throw Exception(
            QStringLiteral("Impossible d'ouvrir %1 «\u00A0%2\u00A0»\u00A0: %3")
                .arg(what, PathText(folder), QString::fromLocal8Bit(std::strerror(errno))));
    return root;
}

bool leadsOut(int error)
{
    return error == EXDEV || error == ELOOP;
}

// A folder reached below its root, kept for the lines that follow in it for
// no longer than a batch waits: the batch holds the folders of its moves that
// long anyway. Reached afresh after that, should it have been renamed.
class HeldFolder {
public:
    // The folder, or nullptr with errno set.
    const OpenFolder *reach(int root, const QByteArray &relative)
    {
        if (m_fd.isValid() && relative == m_relative && m_opened.elapsed() < kBatchMilliseconds)
            return &m_folder;
        m_fd.adopt(OpenFolderBeneath(root, relative));
        if (!m_fd.isValid() || ::fstat(m_fd.get(), &m_folder.info) != 0) {
            const int error = errno;
            m_fd.reset();
            errno = error;
            return nullptr;
        }
        m_folder.fd = m_fd.get();
        m_relative = relative;
        m_opened.start();
        return &m_folder;
    }

    void release() { m_fd.reset(); }

private:
    QByteArray m_relative;
    FileDescriptor m_fd;
    OpenFolder m_folder;
    QElapsedTimer m_opened;
};

class Restorer {
public:
    Restorer(const RestoreScope &scope, bool dryRun, JournalWriter *journal,
             const std::function<void(const RestoreStep &)> &onStep, RestoreTotals &totals)
        : m_scope(scope), m_dryRun(dryRun), m_journal(journal), m_onStep(onStep), m_totals(totals),
          m_base(openRoot(scope.baseFolder, QStringLiteral("la base"), false)),
          m_backup(
              scope.backupFolder.isEmpty()
                  ? -1
                  : openRoot(scope.backupFolder, QStringLiteral("le dossier de sauvegarde"), true))
    {
    }

    void restore(const JournalEntry &entry, int line);
    // True when the waiting moves are to end before the line next is taken:
    // the batch is full or old enough, or next names a file that waits.
    bool batchDue(const JournalEntry &next) const;
    void finishBatch();
    // Once every line is restored.
    void removeEmptiedFolders();

private:
    // A file's place, and its folder when it was reached.
    struct PlaceIn {
        FilePlace place;
        const OpenFolder *folder;
    };
    void settleFile(const JournalEntry &entry, const IntentState &state, const PlaceIn &originalIn,
                    const PlaceIn &savedIn, const RelativePath &source, RestoreStep &step);
    void tell(const RestoreStep &step, const struct stat *status = nullptr);
    std::optional<struct stat> settleAside(const FilePlace &original, const FilePlace &counterpart,
                                           const QByteArray &asidePath,
                                           const QByteArray &originalPath,
                                           const QByteArray &counterpartPath, int line);
    void noteFoldersToEmpty(const RelativePath &backup, const RelativePath &source);

    const RestoreScope &m_scope;
    bool m_dryRun;
    JournalWriter *m_journal;
    const std::function<void(const RestoreStep &)> &m_onStep;
    RestoreTotals &m_totals;
    FileDescriptor m_base;
    // Not valid when the backup folder is gone: nothing is there any more.
    FileDescriptor m_backup;
    // The folders of the last line, in the backup and in the base.
    HeldFolder m_backupFolder;
    HeldFolder m_sourceFolder;
    // Backup folders, below it, that restored files may have left empty.
    QSet<QByteArray> m_foldersToEmpty;
    // Moves across file systems, made durable together.
    struct Waiting {
        RestoreStep step;
        struct stat backup;
    };
    MoveBatch m_batch{restoreMoves()};
    QHash<qsizetype, Waiting> m_waiting;
    QSet<QByteArray> m_waitingSources;
    qsizetype m_nextKey = 0;
    QElapsedTimer m_batchClock;

    static MoveFileOptions restoreMoves()
    {
        // A backup file with other links shares its inode with a file that
        // may lie outside the base: the base gets a copy of its own.
        MoveFileOptions options;
        options.copyWhenLinked = true;
        return options;
    }
};

void Restorer::restore(const JournalEntry &entry, int line)
{
    RestoreStep step;
    step.line = line;
    step.backupPath = entry.destination;
    step.originalPath = entry.source;
    const auto finish = [&](RestoreStep::Kind kind, const QString &reason = {},
                            const struct stat *status = nullptr) {
        step.kind = kind;
        step.reason = reason;
        tell(step, status);
    };
    const auto refuse = [&](const QString &reason) { finish(RestoreStep::Kind::Refused, reason); };
    const auto skip = [&](const QString &reason, const struct stat *status = nullptr) {
        finish(RestoreStep::Kind::Skipped, reason, status);
    };

    const std::optional<RelativePath> source =
        relativePath(PathBelow(m_scope.baseFolder, entry.source));
    if (!source)
        return refuse(RestoreReason::OutsideBase);
    const std::optional<RelativePath> backup =
        m_scope.backupFolder.isEmpty()
            ? std::nullopt
            : relativePath(PathBelow(m_scope.backupFolder, entry.destination));
    if (!backup)
        return refuse(RestoreReason::OutsideBackup);

    // Both folders reached below their roots; a folder that is missing holds nothing.
    const OpenFolder *backupFolder = nullptr;
    if (m_backup.isValid()) {
        backupFolder = m_backupFolder.reach(m_backup.get(), backup->folder());
        const int error = errno;
        if (!backupFolder && leadsOut(error))
            return refuse(RestoreReason::OutsideBackup);
        if (!backupFolder && error != ENOENT && error != ENOTDIR)
            return skip(RestoreErrorReason(error, RestoreReason::MoveFailed));
    }
    const OpenFolder *sourceFolder = m_sourceFolder.reach(m_base.get(), source->folder());
    if (!sourceFolder) {
        const int error = errno;
        if (leadsOut(error))
            return refuse(RestoreReason::OutsideBase);
        if (error != ENOENT && error != ENOTDIR)
            return skip(RestoreErrorReason(error, RestoreReason::MoveFailed));
    }
    const FilePlace original{sourceFolder ? sourceFolder->fd : -1, source->name};
    const FilePlace saved{backupFolder ? backupFolder->fd : -1, backup->name};

    // What a stopped purge set aside beside the original, then what a
    // stopped restore set aside in the backup.
    const std::optional<struct stat> sourceBack = settleAside(
        original, saved, joined(m_scope.baseFolder, *source, SourceAsideName(source->name)),
        entry.source, entry.destination, line);
    const std::optional<struct stat> backupBack = settleAside(
        saved, original, joined(m_scope.backupFolder, *backup, SourceAsideName(backup->name)),
        entry.destination, entry.source, line);

    IntentState state = InspectMove(original, saved);
    if (m_dryRun && sourceBack) {
        state.sourcePresent = true;
        state.source = *sourceBack;
        state.sameFile = state.identical = false;
    }
    if (m_dryRun && backupBack) {
        state.backupPresent = true;
        state.backupIsFolder = false;
        state.backup = *backupBack;
        state.sameFile = state.identical = false;
    }
    settleFile(entry, state, {original, sourceFolder}, {saved, backupFolder}, *source, step);
    // Whatever became of the file, the backup folders it may leave empty go
    // at the end.
    if (!m_dryRun)
        noteFoldersToEmpty(*backup, *source);
}

// Puts the file back, or says why not, once its copies set aside are settled.
void Restorer::settleFile(const JournalEntry &entry, const IntentState &state,
                          const PlaceIn &originalIn, const PlaceIn &savedIn,
                          const RelativePath &source, RestoreStep &step)
{
    const FilePlace &original = originalIn.place;
    const FilePlace &saved = savedIn.place;
    const auto finish = [&](RestoreStep::Kind kind, const QString &reason = {},
                            const struct stat *status = nullptr) {
        step.kind = kind;
        step.reason = reason;
        tell(step, status);
    };
    const auto refuse = [&](const QString &reason) { finish(RestoreStep::Kind::Refused, reason); };
    const auto skip = [&](const QString &reason, const struct stat *status = nullptr) {
        finish(RestoreStep::Kind::Skipped, reason, status);
    };
    const struct stat *backupStatus = state.backupPresent ? &state.backup : nullptr;

    if (!state.backupPresent) {
        // The file in its place reads as in place only when it is the size
        // the journal knew; another file of that name is not ours.
        const bool inPlace = state.sourcePresent && !S_ISDIR(state.source.st_mode) &&
                             (entry.size < 0 || qint64(state.source.st_size) == entry.size);
        if (inPlace)
            return finish(RestoreStep::Kind::AlreadyInPlace, RestoreReason::AlreadyInPlace,
                          &state.source);
        return skip(RestoreReason::MissingFromBackup);
    }
    if (state.backupIsFolder)
        return skip(RestoreReason::FolderInBackup, backupStatus);
    if (state.sameFile)
        return finish(RestoreStep::Kind::AlreadyInPlace, RestoreReason::AlreadyInPlace,
                      &state.source);
    if (state.sourcePresent && !state.identical)
        return skip(RestoreReason::PlaceTaken, backupStatus);

    if (state.sourcePresent) {
        // The same bytes are back in place already: the move only lacks its end.
        if (!m_dryRun) {
            const FileResult removed = TryRemoveIdenticalCopy(original, saved);
            if (!removed.ok())
                return skip(RestoreFailureReason(removed, RestoreReason::RemovalFailed),
                            backupStatus);
        }
        return finish(RestoreStep::Kind::BackupCopyRemoved, {}, backupStatus);
    }

    if (!m_dryRun) {
        FileDescriptor made;
        OpenFolder madeFolder;
        const OpenFolder *folder = originalIn.folder;
        if (!folder) {
            made.adopt(MakeFoldersBeneath(m_base.get(), source.folder()));
            const int error = errno;
            if (!made.isValid() && leadsOut(error))
                return refuse(RestoreReason::OutsideBase);
            if (!made.isValid())
                return skip(error == ENOTDIR || error == EEXIST
                                ? RestoreReason::FolderNotMade
                                : RestoreErrorReason(error, RestoreReason::FolderNotMade),
                            backupStatus);
            if (::fstat(made.get(), &madeFolder.info) != 0)
                return skip(RestoreErrorReason(errno, RestoreReason::FolderNotMade), backupStatus);
            madeFolder.fd = made.get();
            folder = &madeFolder;
        }
        const std::optional<FileResult> moved = m_batch.startAt(
            m_nextKey, *savedIn.folder, saved.name, *folder, original.name, state.backup);
        if (!moved) {
            // Its copy waits for the batch, to be made durable with the others.
            m_waiting.insert(m_nextKey++, {step, state.backup});
            m_waitingSources.insert(entry.source);
            if (m_waiting.size() == 1)
                m_batchClock.start();
            return;
        }
        if (!moved->ok())
            return skip(RestoreFailureReason(*moved, RestoreReason::MoveFailed), backupStatus);
    }
    finish(RestoreStep::Kind::Restored, {}, backupStatus);
}

// Ends the waiting moves and tells what became of each.
void Restorer::finishBatch()
{
    m_backupFolder.release();
    m_sourceFolder.release();
    const QList<std::pair<qsizetype, FileResult>> finished = m_batch.finish();
    for (const auto &[key, result] : finished) {
        Waiting waiting = m_waiting.take(key);
        waiting.step.kind = result.ok() ? RestoreStep::Kind::Restored : RestoreStep::Kind::Skipped;
        waiting.step.reason = RestoreFailureReason(result, RestoreReason::MoveFailed);
        tell(waiting.step, &waiting.backup);
    }
    // Whatever the batch did not report stays where it was.
    for (auto waiting = m_waiting.begin(); waiting != m_waiting.end(); ++waiting) {
        waiting->step.kind = RestoreStep::Kind::Skipped;
        waiting->step.reason = RestoreReason::MoveFailed;
        tell(waiting->step, &waiting->backup);
    }
    m_waiting.clear();
    m_waitingSources.clear();
}

bool Restorer::batchDue(const JournalEntry &next) const
{
    if (m_waiting.isEmpty())
        return false;
    return m_batch.full() || m_waiting.size() >= kMostInBatch ||
           m_batchClock.elapsed() >= kBatchMilliseconds || m_waitingSources.contains(next.source);
}

// Settles the copy that a stopped move left beside original; in a dry run,
// the status of a copy that would take original's name again.
std::optional<struct stat> Restorer::settleAside(const FilePlace &original,
                                                 const FilePlace &counterpart,
                                                 const QByteArray &asidePath,
                                                 const QByteArray &originalPath,
                                                 const QByteArray &counterpartPath, int line)
{
    const AsideOutcome outcome = ResolveAside(original, counterpart, m_dryRun);
    RestoreStep step;
    step.line = line;
    step.asidePath = asidePath;
    step.originalPath = originalPath;
    step.counterpartPath = counterpartPath;
    switch (outcome.resolution) {
    case AsideResolution::None:
        return std::nullopt;
    case AsideResolution::Removed:
        step.kind = RestoreStep::Kind::AsideRemoved;
        break;
    case AsideResolution::PutBack:
        step.kind = RestoreStep::Kind::AsidePutBack;
        break;
    case AsideResolution::Kept:
        step.kind = RestoreStep::Kind::AsideKept;
        step.reason = RestoreReason::PlaceTaken;
        break;
    }
    tell(step, &outcome.aside);
    if (outcome.resolution == AsideResolution::PutBack)
        return outcome.aside;
    return std::nullopt;
}

// The backup folders that held the file: never more levels than the backup
// tree mirrors of the file's original folders, and never the backup folder
// itself.
void Restorer::noteFoldersToEmpty(const RelativePath &backup, const RelativePath &source)
{
    if (!m_backup.isValid() || backup.folders.contains(".."))
        return;
    qsizetype mirrored = 0;
    while (mirrored < backup.folders.size() && mirrored < source.folders.size() &&
           backup.folders[backup.folders.size() - 1 - mirrored] ==
               source.folders[source.folders.size() - 1 - mirrored])
        ++mirrored;
    for (qsizetype level = 0; level < mirrored; ++level)
        m_foldersToEmpty.insert(backup.folders.mid(0, backup.folders.size() - level).join('/'));
}

// Removes the noted folders that are empty now, deepest first, once for the
// whole journal: a removal tried after every file would fail for all but the
// last file of each folder.
void Restorer::removeEmptiedFolders()
{
    QList<QByteArray> folders(m_foldersToEmpty.begin(), m_foldersToEmpty.end());
    m_foldersToEmpty.clear();
    std::sort(folders.begin(), folders.end(), [](const QByteArray &a, const QByteArray &b) {
        const qsizetype depthA = a.count('/');
        const qsizetype depthB = b.count('/');
        return depthA != depthB ? depthA > depthB : a < b;
    });
    for (const QByteArray &folder : std::as_const(folders)) {
        const qsizetype slash = folder.lastIndexOf('/');
        const FileDescriptor parent(
            OpenFolderBeneath(m_backup.get(), slash < 0 ? QByteArray() : folder.left(slash)));
        if (parent.isValid())
            ::unlinkat(parent.get(), folder.mid(slash + 1).constData(), AT_REMOVEDIR);
    }
}

void Restorer::tell(const RestoreStep &step, const struct stat *status)
{
    JournalEntry line;
    line.source = step.backupPath;
    switch (step.kind) {
    case RestoreStep::Kind::Restored:
        ++m_totals.restored;
        line.action = JournalAction::Moved;
        line.destination = step.originalPath;
        break;
    case RestoreStep::Kind::BackupCopyRemoved:
        ++m_totals.restored;
        line.action = JournalAction::Deleted;
        break;
    case RestoreStep::Kind::AlreadyInPlace:
        ++m_totals.alreadyInPlace;
        line.action = JournalAction::Kept;
        line.destination = step.reason.toUtf8();
        break;
    case RestoreStep::Kind::Skipped:
    case RestoreStep::Kind::Refused:
        ++m_totals.skipped;
        line.action = JournalAction::Kept;
        line.destination = step.reason.toUtf8();
        break;
    case RestoreStep::Kind::AsideRemoved:
        line.action = JournalAction::Deleted;
        line.source = step.asidePath;
        break;
    case RestoreStep::Kind::AsidePutBack:
        line.action = JournalAction::Moved;
        line.source = step.asidePath;
        line.destination = step.originalPath;
        break;
    case RestoreStep::Kind::AsideKept:
        ++m_totals.skipped;
        line.action = JournalAction::Kept;
        line.source = step.asidePath;
        line.destination = step.reason.toUtf8();
        break;
    }
    if (m_journal && !m_dryRun) {
        line.time = QDateTime::currentDateTime();
        line.phase = RestorePhase;
        if (status) {
            line.size = qint64(status->st_size);
            line.modified = ModifiedTimeOf(*status);
        }
        m_journal->write(line);
    }
    if (m_onStep)
        m_onStep(step);
}

QString filesText(int count)
{
    return count == 1 ? QStringLiteral("un fichier")
                      : QLocale(QLocale::French).toString(count) + QStringLiteral(" fichiers");
}

QString linesText(int count)
{
    return count == 1
               ? QStringLiteral("une ligne illisible")
               : QLocale(QLocale::French).toString(count) + QStringLiteral(" lignes illisibles");
}

} // namespace

namespace {

// The next entry of a journal, its line, and whether it is to be restored;
// false at the end.
using NextEntry = std::function<bool(JournalEntry &entry, int &line, bool &wanted)>;

void restoreEntries(const NextEntry &next, const RestoreScope &scope, bool dryRun,
                    JournalWriter *journal, const std::function<void(const RestoreStep &)> &onStep,
                    RestoreTotals &totals)
{
    std::optional<Restorer> restorer;
    JournalEntry entry;
    int line = 0;
    bool wanted = false;
    while (next(entry, line, wanted)) {
        if (!wanted)
            continue;
        if (!restorer) {
            // The journal exists before the first file moves, or nothing does.
            if (journal && !dryRun)
                journal->open();
            restorer.emplace(scope, dryRun, journal, onStep, totals);
        }
        if (restorer->batchDue(entry))
            restorer->finishBatch();
        restorer->restore(entry, line);
    }
    if (restorer)
        restorer->finishBatch();
    if (restorer && !dryRun)
        restorer->removeEmptiedFolders();
}

} // namespace

RestoreTotals RestoreFromJournal(const JournalContent &content, const RestoreScope &scope,
                                 bool dryRun, JournalWriter *journal,
                                 const std::function<void(const RestoreStep &)> &onStep)
{
    RestoreTotals totals;
    totals.unreadableLines = int(content.unreadableLines.size());
    const QList<bool> unresolved = unresolvedIntents(content.entries);
    qsizetype i = 0;
    const NextEntry next = [&](JournalEntry &entry, int &line, bool &wanted) {
        if (i >= content.entries.size())
            return false;
        entry = content.entries[i];
        line = i < content.lines.size() ? content.lines[i] : 0;
        wanted = entry.action == JournalAction::Moved || unresolved[i];
        ++i;
        return true;
    };
    restoreEntries(next, scope, dryRun, journal, onStep, totals);
    return totals;
}

RestoreScope FindRestoreScope(JournalStream &stream)
{
    RestoreScopeFinder finder;
    stream.rewind();
    JournalEntry entry;
    int line = 0;
    while (stream.next(entry, line))
        finder.add(entry);
    return finder.scope();
}

RestoreTotals RestoreFromJournal(JournalStream &stream, const RestoreScope &scope, bool dryRun,
                                 JournalWriter *journal,
                                 const std::function<void(const RestoreStep &)> &onStep)
{
    // The moves announced and never followed by an outcome for their file,
    // by their rank among the entries: only those of a stopped chunk stay.
    QHash<QByteArray, QList<qsizetype>> announced;
    stream.rewind();
    JournalEntry entry;
    int line = 0;
    for (qsizetype rank = 0; stream.next(entry, line); ++rank) {
        if (entry.action == JournalAction::WouldMove)
            announced[entry.source].append(rank);
        else if (entry.action == JournalAction::Moved || entry.action == JournalAction::Deleted ||
                 entry.action == JournalAction::Kept)
            announced.remove(entry.source);
    }
    QSet<qsizetype> unresolved;
    for (const QList<qsizetype> &ranks : std::as_const(announced)) {
        for (const qsizetype rank : ranks)
            unresolved.insert(rank);
    }
    announced.clear();

    RestoreTotals totals;
    stream.rewind();
    qsizetype rank = 0;
    const NextEntry next = [&](JournalEntry &nextEntry, int &nextLine, bool &wanted) {
        if (!stream.next(nextEntry, nextLine))
            return false;
        wanted = nextEntry.action == JournalAction::Moved || unresolved.contains(rank);
        ++rank;
        return true;
    };
    restoreEntries(next, scope, dryRun, journal, onStep, totals);
    totals.unreadableLines = int(stream.unreadableLines().size());
    return totals;
}

QString RestoreTotalsText(const RestoreTotals &totals, bool dryRun)
{
    const QString restored =
        totals.restored == 0 ? QStringLiteral("aucun fichier") : filesText(totals.restored);
    const QString inPlace = totals.alreadyInPlace == 0 ? QString()
                                                       : filesText(totals.alreadyInPlace) +
                                                             QStringLiteral(" déjà en place");
    const QString unreadable =
        totals.unreadableLines == 0 ? QString() : linesText(totals.unreadableLines);
    if (dryRun) {
        QStringList parts = {QStringLiteral("Le programme remettrait en place ") + restored};
        if (!inPlace.isEmpty())
            parts.append(inPlace);
        parts.append(totals.skipped == 0 ? QStringLiteral("aucun fichier ne serait ignoré")
                     : totals.skipped == 1
                         ? QStringLiteral("un fichier serait ignoré")
                         : filesText(totals.skipped) + QStringLiteral(" seraient ignorés"));
        if (!unreadable.isEmpty())
            parts.append(unreadable);
        return parts.join(QStringLiteral("\u00A0; ")) + u'.';
    }
    QStringList parts = {restored + QStringLiteral(" remis en place")};
    if (!inPlace.isEmpty())
        parts.append(inPlace);
    parts.append(totals.skipped == 0   ? QStringLiteral("aucun fichier ignoré")
                 : totals.skipped == 1 ? QStringLiteral("un fichier ignoré")
                                       : filesText(totals.skipped) + QStringLiteral(" ignorés"));
    if (!unreadable.isEmpty())
        parts.append(unreadable);
    return QStringLiteral("Restauration terminée\u00A0: ") + parts.join(QStringLiteral(", ")) +
           u'.';
}
