/*
 * Turns the outcome of a file operation into French text, with fixed wording for our own refusals
 * and SystemErrorText for the rest.
 */
#include "common/FileResult.h"

#include "common/SystemErrorText.h"

QString FileResultText(FileResult result)
{
    switch (result.error) {
    case 0:
        return {};
    // Refusals are negative and errno values positive, so one switch can tell them apart.
    case FileResult::ReadOnly:
        return QStringLiteral("fichier en lecture seule");
    case FileResult::ChangedMeanwhile:
        return QStringLiteral("fichier modifié pendant l'opération");
    case FileResult::NotMovable:
        return QStringLiteral("ce n'est pas un fichier ordinaire");
    case FileResult::TargetExists:
        return QStringLiteral("un fichier du même nom existe déjà dans la sauvegarde");
    case FileResult::OutsideBase:
        return QStringLiteral("hors du dossier de la base");
    default:
        return SystemErrorText(result.error);
    }
}
