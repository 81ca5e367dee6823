/*
 * Moves files back from a backup to their original places, following the entries of a journal.
 * Each moved entry passes a chain of checks whose first failure becomes the reason for skipping
 * it; in a real run the chain ends with the move itself. The outcome is then counted, the emptied
 * backup folders are removed, a line is written to the journal and the caller is told, in that
 * order. A separate function puts the totals into a French sentence.
 */
#include "purge/journal/JournalRestore.h"

#include "common/FileSystem.h"
#include "purge/disposal/MoveFile.h"

#include <QDateTime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString RestorePhase = QStringLiteral("restauration");

// A dangling symbolic link counts as existing, since lstat looks at the link itself. A path that
// lstat cannot examine for whatever reason counts as absent.
bool exists(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

bool isFolder(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "/a/b/f" gives "", "a", "b": the empty first name stands for the root.
QList<QByteArray> folderNames(const QByteArray &filePath)
{
    QList<QByteArray> names = filePath.split('/');
    names.removeLast();
    return names;
}

// Removes the backup folders that held the file, deepest first, while they
// are empty; never more levels than the backup tree mirrors of the file's
// original folders, so no folder above the backup folder goes.
void removeEmptiedFolders(const QByteArray &backupPath, const QByteArray &originalPath)
{
    const QList<QByteArray> backupFolders = folderNames(backupPath);
    const QList<QByteArray> originalFolders = folderNames(originalPath);
    qsizetype mirrored = 0;
    // Compares folder names from the deepest upwards and stops at the first difference. For
    // /bak/docs/a/f and /home/docs/a/f, "a" and "docs" match and "bak" does not, so two levels may
    // go and /bak stays. The first name in each list is never compared.
    while (mirrored < backupFolders.size() - 1 && mirrored < originalFolders.size() - 1 &&
           backupFolders[backupFolders.size() - 1 - mirrored] ==
               originalFolders[originalFolders.size() - 1 - mirrored])
        ++mirrored;
    QByteArray folder = ExtractFilePath(backupPath);
    for (qsizetype level = 0; level < mirrored; ++level) {
        // Without its final slash, the path yields its parent at the next ExtractFilePath.
        folder.chop(1);
        // rmdir refuses a folder that still holds something, and the folders above it are then not
        // empty either, so the climb ends here.
        if (::rmdir(folder.constData()) != 0)
            return;
        folder = ExtractFilePath(folder);
    }
}

} // namespace

RestoreTotals RestoreFromJournal(const QList<JournalEntry> &entries, bool dryRun,
                                 JournalWriter *journal,
                                 const std::function<void(const RestoreStep &)> &onStep)
{
    RestoreTotals totals;
    for (const JournalEntry &entry : entries) {
        // Other actions are neither counted nor reported, including the "à déplacer" lines of a
        // dry run's report.
        if (entry.action != JournalAction::Moved)
            continue;
        RestoreStep step;
        step.backupPath = entry.destination;
        step.originalPath = entry.source;
        struct stat info;
        // Taken before the move, because the journal line below needs the size and time and the
        // backup path is gone afterwards. info is filled only when inBackup is true, so every use
        // of it must depend on that.
        const bool inBackup = ::lstat(step.backupPath.constData(), &info) == 0;
        if (step.backupPath.isEmpty() || !inBackup) {
            step.reason = QStringLiteral("absent de la sauvegarde");
        } else if (S_ISDIR(info.st_mode)) {
            step.reason = QStringLiteral("un dossier occupe la sauvegarde");
        } else if (exists(step.originalPath)) {
            step.reason = QStringLiteral("emplacement d'origine occupé");
        } else if (!dryRun) {
            // Only a real run gets here: a dry run can count as restored a file whose folder
            // creation or move would fail.
            const QByteArray folder = ExtractFilePath(step.originalPath);
            if (!ForceDirectories(folder) || !isFolder(folder))
                step.reason = QStringLiteral("dossier d'origine impossible à créer");
            else if (!MoveFileNoReplace(step.backupPath, step.originalPath))
                step.reason = QStringLiteral("déplacement impossible");
        }
        // An empty reason is the only sign of success, so any new failure branch must set one.
        step.restored = step.reason.isEmpty();
        if (step.restored) {
            ++totals.restored;
            // Must follow the move, as the file itself would keep its folder from being empty.
            if (!dryRun)
                removeEmptiedFolders(step.backupPath, step.originalPath);
        } else {
            ++totals.skipped;
        }
        if (journal && !dryRun) {
            JournalEntry line;
            line.time = QDateTime::currentDateTime();
            line.phase = RestorePhase;
            // The direction is the reverse of the purge's line: the backup path is the source, and
            // the original path the destination if the file went back.
            line.source = step.backupPath;
            line.size = inBackup ? qint64(info.st_size) : -1;
            // Seconds and nanoseconds are joined into milliseconds: 10 s and 250000000 ns give
            // 10250.
            if (inBackup)
                line.modified = QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 +
                                                               info.st_mtim.tv_nsec / 1000000);
            line.action = step.restored ? JournalAction::Moved : JournalAction::Kept;
            // A reason goes with the Kept action, which makes JournalLine write it as text instead
            // of converting it as a path.
            line.destination = step.restored ? step.originalPath : step.reason.toUtf8();
            journal->write(line);
        }
        // Called in dry runs too, and in a real run after the journal line has been handed over.
        if (onStep)
            onStep(step);
    }
    return totals;
}

QString RestoreTotalsText(const RestoreTotals &totals, bool dryRun)
{
    // Zero is handled by the callers, which need "aucun fichier" instead of "0 fichiers".
    const auto count = [](int n) {
        return n == 1 ? QStringLiteral("un fichier")
                      : QString::number(n) + QStringLiteral(" fichiers");
    };
    if (dryRun) {
        const QString restored =
            totals.restored == 0 ? QStringLiteral("aucun fichier") : count(totals.restored);
        // The verb must agree with the number, hence three forms. Twelve restored and one skipped
        // give "Le programme remettrait en place 12 fichiers ; un fichier serait ignoré."
        const QString skipped =
            totals.skipped == 0   ? QStringLiteral("aucun fichier ne serait ignoré")
            : totals.skipped == 1 ? QStringLiteral("un fichier serait ignoré")
                                  : count(totals.skipped) + QStringLiteral(" seraient ignorés");
        return QStringLiteral("Le programme remettrait en place ") + restored +
               QStringLiteral(" ; ") + skipped + u'.';
    }
    // "remis en place" reads the same in singular and plural, so one ending serves every count,
    // whereas "ignoré" below takes an s.
    const QString restored =
        (totals.restored == 0 ? QStringLiteral("aucun fichier") : count(totals.restored)) +
        QStringLiteral(" remis en place");
    const QString skipped = totals.skipped == 0 ? QStringLiteral("aucun fichier ignoré")
                            : totals.skipped == 1
                                ? QStringLiteral("un fichier ignoré")
                                : count(totals.skipped) + QStringLiteral(" ignorés");
    return QStringLiteral("Restauration terminée : ") + restored + QStringLiteral(", ") + skipped +
           u'.';
}
