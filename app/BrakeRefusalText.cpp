/*
 * Fills a French notice with the folder, its two counts and the verb for a move or a deletion.
 */
#include "app/BrakeRefusalText.h"

#include "common/FrenchText.h"
#include "common/PathText.h"

QString BrakeRefusalText(const MassDisposal &disposal)
{
    // The four texts go into one arg() call, so a folder name that itself contains %2 is left as
    // it is.
    return QStringLiteral("Dossier non purgé\u00A0: «\u00A0%1\u00A0». Vous avez répondu Non à "
                          "la question de sécurité\u00A0: %2 des %3 fichiers n'y sont référencés "
                          "par aucune fiche, ce qui signale souvent une base ou une table "
                          "erronée. Aucun de ses fichiers n'a été %4.")
        .arg(PathText(disposal.folder), NumberText(disposal.unreferenced),
             NumberText(disposal.examined),
             disposal.move ? QStringLiteral("déplacé") : QStringLiteral("supprimé"));
}
