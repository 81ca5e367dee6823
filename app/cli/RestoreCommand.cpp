#include "app/cli/RestoreCommand.h"

#include "app/cli/CommandLine.h"
#include "app/cli/CommandOutput.h"
#include "common/Exception.h"
#include "common/FileSystem.h"
#include "common/PathText.h"
#include "purge/journal/JournalLocation.h"
#include "purge/journal/JournalReader.h"
#include "purge/journal/JournalWriter.h"
#include "purge/restore/JournalRestore.h"
#include "purge/restore/RestoreReason.h"
#include "purge/restore/RestoreScope.h"

#include <QDateTime>
#include <memory>

namespace {

// French puts a non-breaking space before a colon.
QString labelled(const QString &label, const QString &text)
{
    return label + QStringLiteral("\u00A0: ") + text;
}

void tellStep(const RestoreStep &step, bool dryRun)
{
    const QString original = PathText(step.originalPath);
    const QString backup = PathText(step.backupPath);
    const QString aside = PathText(step.asidePath);
    switch (step.kind) {
    case RestoreStep::Kind::Restored:
        if (dryRun)
            PrintOut(labelled(QStringLiteral("À remettre en place"),
                              backup + QStringLiteral(" -> ") + original));
        break;
    case RestoreStep::Kind::BackupCopyRemoved:
        if (dryRun)
            PrintOut(labelled(QStringLiteral("À remettre en place"),
                              backup + QStringLiteral(" -> ") + original +
                                  QStringLiteral(" (le même fichier y est déjà\u00A0; la copie de "
                                                 "la sauvegarde sera supprimée)")));
        else
            PrintOut(labelled(QStringLiteral("Remis en place"),
                              original + QStringLiteral(" (le même fichier y était déjà\u00A0; la "
                                                        "copie de la sauvegarde est supprimée)")));
        break;
    case RestoreStep::Kind::AlreadyInPlace:
        PrintOut(labelled(QStringLiteral("Déjà en place"), original));
        break;
    case RestoreStep::Kind::Skipped:
        PrintError(labelled(QStringLiteral("Ignoré"),
                            original + QStringLiteral(" (") + step.reason + u')'));
        break;
    case RestoreStep::Kind::Refused: {
        const QString path = step.reason == RestoreReason::OutsideBackup ? backup : original;
        PrintError(labelled(QStringLiteral("Ligne %1 refusée").arg(step.line),
                            path + QStringLiteral(" (") + step.reason + u')'));
        break;
    }
    case RestoreStep::Kind::AsideRemoved:
        PrintOut(labelled(dryRun ? QStringLiteral("Copie mise de côté à supprimer")
                                 : QStringLiteral("Copie mise de côté supprimée"),
                          aside + QStringLiteral(" (identique à ") +
                              PathText(step.counterpartPath) + u')'));
        break;
    case RestoreStep::Kind::AsidePutBack:
        PrintOut(labelled(dryRun ? QStringLiteral("Copie mise de côté à remettre à sa place")
                                 : QStringLiteral("Copie mise de côté remise à sa place"),
                          aside + QStringLiteral(" -> ") + original));
        break;
    case RestoreStep::Kind::AsideKept:
        PrintError(labelled(QStringLiteral("Copie mise de côté conservée"),
                            aside + QStringLiteral(" (") + step.reason + u')'));
        break;
    }
}

int restore(const CommandLine &line)
{
    // Read a line at a time, whatever its length.
    JournalStream content(line.target);
    // Shown before anything moves: nothing outside these two folders will.
    const RestoreScope scope = FindRestoreScope(content);
    for (const int unreadable : content.unreadableLines())
        PrintError(labelled(QStringLiteral("Ligne %1 ignorée").arg(unreadable),
                            RestoreReason::UnreadableLine));
    if (!scope.baseFolder.isEmpty()) {
        PrintError(labelled(QStringLiteral("Base"), PathText(scope.baseFolder)));
        PrintError(labelled(QStringLiteral("Dossier de sauvegarde"),
                            scope.backupFolder.isEmpty() ? QStringLiteral("introuvable")
                                                         : PathText(scope.backupFolder)));
    }

    std::unique_ptr<JournalWriter> journal;
    if (!line.dryRun) {
        const QByteArray folder = JournalFolder();
        if (folder.isEmpty())
            throw Exception(QStringLiteral(
                "Emplacement du journal inconnu : ni XDG_STATE_HOME ni HOME ne sont définis."));
        QByteArray name = ExtractFileName(line.target);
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
    if (journal && journal->isOpen())
        PrintError(QStringLiteral("Journal\u00A0: ") + PathText(journal->writtenPaths().first()));
    return totals.complete() ? ExitStatus::Done : ExitStatus::Partial;
}

} // namespace

int RunRestoreCommand(const CommandLine &line)
{
    return restore(line);
}
