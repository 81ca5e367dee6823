/*
 * Words a restore step in French for display. The step's kind selects the label and the paths
 * shown, and dryRun chooses between what will be done and what was done. A separate test picks out
 * the kinds that count as problems; it must be kept in step with the switch when a kind is added.
 */
#include "purge/restore/RestoreStepText.h"

#include "common/FrenchText.h"
#include "common/PathText.h"
#include "purge/restore/RestoreReason.h"

QString RestoreStepText(const RestoreStep &step, bool dryRun)
{
    const QString original = PathText(step.originalPath);
    const QString backup = PathText(step.backupPath);
    const QString aside = PathText(step.asidePath);
    switch (step.kind) {
    case RestoreStep::Kind::Restored:
        return FrenchLabel(dryRun ? QStringLiteral("À remettre en place")
                                  : QStringLiteral("Remis en place"),
                           backup + QStringLiteral(" -> ") + original);
    // The dry run shows both paths, since the backup copy still exists. Afterwards that copy is
    // gone and the original's path is enough.
    case RestoreStep::Kind::BackupCopyRemoved:
        if (dryRun)
            return FrenchLabel(QStringLiteral("À remettre en place"),
                               backup + QStringLiteral(" -> ") + original +
                                   QStringLiteral(" (le même fichier y est déjà\u00A0; la copie de "
                                                  "la sauvegarde sera supprimée)"));
        return FrenchLabel(QStringLiteral("Remis en place"),
                           original + QStringLiteral(" (le même fichier y était déjà\u00A0; la "
                                                     "copie de la sauvegarde est supprimée)"));
    // From here, the kinds that change no file read the same with or without dryRun.
    case RestoreStep::Kind::AlreadyInPlace:
        return FrenchLabel(QStringLiteral("Déjà en place"), original);
    case RestoreStep::Kind::Skipped:
        return FrenchLabel(QStringLiteral("Ignoré"),
                           original + QStringLiteral(" (") + step.reason + u')');
    case RestoreStep::Kind::Refused: {
        // Shows the path that the reason is about: the backup path when it lies outside the backup
        // folder, the original path for other reasons. The match is on the reason's value, so
        // whoever fills in the step must use the same constant.
        const QString path = step.reason == RestoreReason::OutsideBackup ? backup : original;
        // The number goes into the label before the path is joined on, so a "%1" in a file name is
        // not replaced by this arg().
        return FrenchLabel(QStringLiteral("Ligne %1 refusée").arg(step.line),
                           path + QStringLiteral(" (") + step.reason + u')');
    }
    case RestoreStep::Kind::AsideRemoved:
        return FrenchLabel(dryRun ? QStringLiteral("Copie mise de côté à supprimer")
                                  : QStringLiteral("Copie mise de côté supprimée"),
                           aside + QStringLiteral(" (identique à ") +
                               PathText(step.counterpartPath) + u')');
    case RestoreStep::Kind::AsidePutBack:
        return FrenchLabel(dryRun ? QStringLiteral("Copie mise de côté à remettre à sa place")
                                  : QStringLiteral("Copie mise de côté remise à sa place"),
                           aside + QStringLiteral(" -> ") + original);
    case RestoreStep::Kind::AsideKept:
        return FrenchLabel(QStringLiteral("Copie mise de côté conservée"),
                           aside + QStringLiteral(" (") + step.reason + u')');
    }
    // Reached only by a value outside the listed kinds. Without a default label, a compiler that
    // checks switches can point out a new kind left unhandled.
    return {};
}

bool RestoreStepIsProblem(const RestoreStep &step)
{
    return step.kind == RestoreStep::Kind::Skipped || step.kind == RestoreStep::Kind::Refused ||
           step.kind == RestoreStep::Kind::AsideKept;
}
