/*
 * Builds the French sentence of a dry run in the conditional, worded apart for no file, one file
 * and several, and for a move and a deletion.
 */
#include "purge/DryRunOutcome.h"

QString DryRunOutcomeText(bool moveFlag, int total, const QString &backupFolderText)
{
    // Carries the closing quote and the full stop, so the sentences that end with it add neither.
    const QString quotedFolder = QStringLiteral("\"") + backupFolderText + QStringLiteral("\".");
    if (moveFlag) {
        if (total == 0)
            return QStringLiteral(
                "Le programme ne déplacerait aucun fichier de votre base de données.");
        if (total == 1)
            return QStringLiteral("Le programme déplacerait un fichier de votre base de données "
                                  "vers le dossier ") +
                   quotedFolder;
        // For 3 files and the folder /b this ends: déplacerait 3 fichiers de votre base de données
        // vers le dossier "/b".
        return QStringLiteral("Le programme déplacerait ") + QString::number(total) +
               QStringLiteral(" fichiers de votre base de données vers le dossier ") + quotedFolder;
    }
    if (total == 0)
        return QStringLiteral(
            "Le programme ne supprimerait aucun fichier de votre base de données.");
    if (total == 1)
        return QStringLiteral("Le programme supprimerait un fichier de votre base de données.");
    return QStringLiteral("Le programme supprimerait ") + QString::number(total) +
           QStringLiteral(" fichiers de votre base de données.");
}
