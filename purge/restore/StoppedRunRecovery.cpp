#include "purge/restore/StoppedRunRecovery.h"

#include "common/Common.h"
#include "common/FileDescriptor.h"
#include "common/FileSystem.h"
#include "common/PathText.h"
#include "purge/journal/JournalCsv.h"
#include "purge/journal/JournalEntry.h"
#include "purge/journal/JournalReader.h"
#include "purge/journal/JournalSettledMark.h"
#include "purge/restore/IntentState.h"

#include <QList>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Intentions never span more than one chunk, at most a thousand files, each
// with its outcome: the tail of a journal holds all that can be unsettled.
constexpr qint64 kTailBytes = 4 * 1024 * 1024;
constexpr qint64 kBlockBytes = 64 * 1024;

const QString Interrupted = QStringLiteral("purge interrompue");

bool isIntention(const JournalEntry &entry)
{
    return entry.action == JournalAction::WouldMove || entry.action == JournalAction::WouldDelete;
}

// The intentions after the journal's last outcome: those of the chunk the run
// was in when it stopped. Its tail is read a block at a time, from its first
// whole line, and only those intentions are kept; nullopt when it cannot be read.
std::optional<QList<JournalEntry>> unsettledIntentions(int fd, const QByteArray &path)
{
    QList<JournalEntry> intentions;
    const auto visit = [&](const JournalEntry &entry, int) {
        if (isIntention(entry)) {
            intentions.append(entry);
            return;
        }
        // An outcome ends the chunk before it; outcomes name their intention's file.
        for (qsizetype i = intentions.size() - 1; i >= 0; --i) {
            if (intentions[i].source == entry.source)
                intentions.removeAt(i);
        }
    };

    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size <= 0)
        return std::nullopt;
    off_t offset = size > kTailBytes ? size - kTailBytes : 0;
    // Each block is read behind the header, but for the first block of a
    // journal read from its start, which brings its own; what a block leaves
    // unread goes before the next one.
    const QByteArray header = JournalHeader() + '\n';
    bool startsInsideALine = offset > 0;
    bool headerInBlock = offset == 0;
    QByteArray pending;
    while (offset < size) {
        const qsizetype held = pending.size();
        pending.resize(held + qsizetype(std::min<off_t>(kBlockBytes, size - offset)));
        const ssize_t got =
            ::pread(fd, pending.data() + held, size_t(pending.size() - held), offset);
        if (got < 0 && errno == EINTR) {
            pending.resize(held);
            continue;
        }
        if (got <= 0)
            return std::nullopt;
        pending.resize(held + got);
        offset += got;
        qsizetype begin = 0;
        if (startsInsideALine) {
            const qsizetype firstLine = pending.indexOf('\n');
            if (firstLine < 0)
                continue;
            begin = firstLine + 1;
            startsInsideALine = false;
        }
        const bool last = offset >= size;
        if (headerInBlock) {
            pending.remove(0, ParseJournalPart(pending, path, last, visit));
            headerInBlock = false;
        } else {
            const qsizetype read =
                ParseJournalPart(header + pending.sliced(begin), path, last, visit);
            pending.remove(0, begin + std::max<qsizetype>(0, read - header.size()));
        }
    }
    return intentions;
}

FilePlace placeOf(const QByteArray &path, FileDescriptor &folder)
{
    folder.adopt(::open(ExtractFilePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return {folder.get(), ExtractFileName(path)};
}

// Settles one intention; its outcome line, and a French report where it could not be settled.
JournalEntry settle(const JournalEntry &intention, RecoveryFigures &figures,
                    const std::function<void(const QString &)> &report)
{
    FileDescriptor sourceFolder;
    const FilePlace source = placeOf(intention.source, sourceFolder);
    if (intention.action == JournalAction::WouldDelete) {
        const IntentState state = InspectMove(source, {});
        if (state.sourcePresent) {
            ++figures.untouched;
            return OutcomeOf(intention, JournalAction::Kept, Interrupted.toUtf8());
        }
        ++figures.finished;
        return OutcomeOf(intention, JournalAction::Deleted, {});
    }

    FileDescriptor backupFolder;
    const FilePlace backup = placeOf(intention.destination, backupFolder);
    const AsideOutcome sourceAside = ResolveAside(source, backup, false);
    ResolveAside(backup, source, false);
    if (sourceAside.resolution == AsideResolution::Kept) {
        ++figures.reported;
        report(QStringLiteral("Copie cachée conservée à côté de %1 : son nom est pris.")
                   .arg(PathText(intention.source)));
    }
    const IntentState state = InspectMove(source, backup);
    if (state.sourcePresent && state.backupPresent && state.identical && !state.sameFile &&
        RemoveIdenticalCopy(backup, source)) {
        ++figures.finished;
        return OutcomeOf(intention, JournalAction::Moved, intention.destination);
    }
    const IntentState now = InspectMove(source, backup);
    if (!now.sourcePresent && now.backupPresent && !now.backupIsFolder) {
        ++figures.finished;
        return OutcomeOf(intention, JournalAction::Moved, intention.destination);
    }
    if (now.sourcePresent && !now.backupPresent) {
        ++figures.untouched;
        return OutcomeOf(intention, JournalAction::Kept, Interrupted.toUtf8());
    }
    ++figures.reported;
    const QString reason =
        now.sourcePresent ? QStringLiteral("un fichier du même nom existe déjà dans la sauvegarde")
                          : QStringLiteral("introuvable après l'arrêt de la purge");
    report(QStringLiteral("Purge interrompue, fichier non réglé : %1 (%2)")
               .arg(PathText(intention.source), reason));
    return OutcomeOf(intention, JournalAction::Kept, reason.toUtf8());
}

// Appends the lines, whole, and puts them on disk; false when they may not all be there.
bool append(const QByteArray &path, const QList<JournalEntry> &entries)
{
    const FileDescriptor file(::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (!file.isValid())
        return false;
    QByteArray lines;
    for (const JournalEntry &entry : entries)
        lines += JournalLine(entry);
    return WriteAll(file.get(), lines.constData(), size_t(lines.size())) &&
           ::fdatasync(file.get()) == 0;
}

// The journal's copy at the root of the backup folder, which a move's
// destination gives: the destination less the file's path below the base.
QByteArray backupCopyOf(const QByteArray &journalName, const JournalEntry &move,
                        const QByteArray &baseFolder)
{
    const QByteArray relative = move.source.mid(baseFolder.size());
    if (!move.destination.endsWith('/' + relative))
        return {};
    return move.destination.chopped(relative.size()) + journalName;
}

QList<QByteArray> purgeJournals(const QByteArray &journalFolder)
{
    QList<QByteArray> names;
    DIR *dir = ::opendir(journalFolder.constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.contains("_purge_") && name.endsWith(".csv"))
            names.append(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

RecoveryFigures RecoverStoppedRuns(const QByteArray &journalFolder, const QByteArray &baseFolder,
                                   const std::function<void(const QString &)> &report)
{
    RecoveryFigures figures;
    const QByteArray folder = AddBackslash(journalFolder);
    for (const QByteArray &name : purgeJournals(folder)) {
        const QByteArray path = folder + name;
        const FileDescriptor journal(::open(path.constData(), O_RDONLY | O_CLOEXEC));
        // A live run holds its journal locked; so does another run settling it.
        if (!journal.isValid() || ::flock(journal.get(), LOCK_EX | LOCK_NB) != 0 ||
            JournalMarkedSettled(journal.get()))
            continue;
        const std::optional<QList<JournalEntry>> unsettled =
            unsettledIntentions(journal.get(), path);
        if (!unsettled)
            continue;
        const QList<JournalEntry> &intentions = *unsettled;
        if (intentions.isEmpty()) {
            MarkJournalSettled(journal.get());
            continue;
        }
        if (!intentions.first().source.startsWith(baseFolder))
            continue;
        QList<JournalEntry> outcomes;
        QByteArray copy;
        for (const JournalEntry &intention : intentions) {
            if (!intention.source.startsWith(baseFolder))
                continue;
            outcomes.append(settle(intention, figures, report));
            if (copy.isEmpty() && intention.action == JournalAction::WouldMove)
                copy = backupCopyOf(name, intention, baseFolder);
        }
        // Settled only once every intention has its outcome, those of other bases included.
        if (append(path, outcomes) && outcomes.size() == intentions.size())
            MarkJournalSettled(journal.get());
        if (!copy.isEmpty() && FileExists(copy))
            append(copy, outcomes);
        ++figures.journals;
    }
    return figures;
}
