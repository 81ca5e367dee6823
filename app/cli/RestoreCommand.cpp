/*
 * Puts moved files back from a journal and reports each problem and the totals. The journal is
 * first searched for the two folders concerned, which are shown, then handed with them to the
 * restore, which calls back here for each step. A real restore is given a journal writer of its
 * own; a dry run gets none.
 */
#include "app/cli/RestoreCommand.h"

#include "app/cli/CommandLine.h"
#include "app/cli/CommandOutput.h"
#include "common/Exception.h"
#include "common/FileSystem.h"
#include "common/FrenchText.h"
#include "common/PathText.h"
#include "purge/OutcomeText.h"
#include "purge/journal/JournalLocation.h"
#include "purge/journal/JournalReader.h"
#include "purge/journal/JournalWriter.h"
#include "purge/restore/JournalRestore.h"
#include "purge/restore/RestoreReason.h"
#include "purge/restore/RestoreScope.h"
#include "purge/restore/RestoreStepText.h"

#include <QDateTime>
#include <memory>

namespace {

void tellStep(const RestoreStep &step, bool dryRun)
{
    // A real restore does not name each file it puts back.
    if (step.kind == RestoreStep::Kind::Restored && !dryRun)
        return;
    const QString text = RestoreStepText(step, dryRun);
    if (RestoreStepIsProblem(step))
        PrintError(text);
    else
        PrintOut(text);
}

int restore(const CommandLine &line)
{
    // Read a line at a time, whatever its length.
    JournalStream content(line.target);
    // Shown before anything moves: nothing outside these two folders will.
    const RestoreScope scope = FindRestoreScope(content);
    // Unreadable lines are listed, and the restore still goes on with the others.
    for (const int unreadable : content.unreadableLines())
        PrintError(FrenchLabel(QStringLiteral("Ligne %1 ignorée").arg(unreadable),
                               RestoreReason::UnreadableLine));
    if (!scope.baseFolder.isEmpty()) {
        PrintError(FrenchLabel(QStringLiteral("Base"), PathText(scope.baseFolder)));
        PrintError(FrenchLabel(QStringLiteral("Dossier de sauvegarde"),
                               scope.backupFolder.isEmpty() ? QStringLiteral("introuvable")
                                                            : PathText(scope.backupFolder)));
    }

    // Stays null in a dry run, and journal.get() then passes a null pointer to the restore.
    std::unique_ptr<JournalWriter> journal;
    if (!line.dryRun) {
        const QByteArray folder = JournalFolder();
        // Checked before any file moves, so a restore that has no place for its journal does not
        // start.
        if (folder.isEmpty())
            throw Exception(QStringLiteral(
                "Emplacement du journal inconnu : ni XDG_STATE_HOME ni HOME ne sont définis."));
        QByteArray name = ExtractFileName(line.target);
        // "a.csv" gives "a"; the match is case-sensitive, so "a.CSV" keeps its ending.
        if (name.endsWith(".csv"))
            name.chop(4);
        journal = std::make_unique<JournalWriter>(
            QList<QByteArray>{folder + JournalFileName(QDateTime::currentDateTime(),
                                                       QStringLiteral("restauration"), name)});
    }

    const RestoreTotals totals =
        RestoreFromJournal(content, scope, line.dryRun, journal.get(),
                           [&](const RestoreStep &step) { tellStep(step, line.dryRun); });
    PrintOut(RestoreTotalsText(totals, line.dryRun));
    // The path is told just when the writer is open at the end; having been created is not enough.
    if (journal && journal->isOpen())
        PrintError(JournalText(journal->writtenPaths().first()));
    // Unlike a purge, a dry run follows the same rule here and can return Partial.
    return totals.complete() ? ExitStatus::Done : ExitStatus::Partial;
}

} // namespace

int RunRestoreCommand(const CommandLine &line)
{
    return restore(line);
}
