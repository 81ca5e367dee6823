/*
 * Decides whether a disposal is large enough to need the user's consent, and words the question in
 * French.
 */
#include "purge/MassDisposalBrake.h"

#include "common/FrenchText.h"

#include <QFile>

namespace {

constexpr int kLeastMassDisposal = 200;

} // namespace

bool MassDisposalNeedsConfirming(int unreferenced, int examined)
{
    // Exactly half does not ask: 200 of 400 compares 400 with 400, while 201 of 400 does. Doubling
    // in 64 bits keeps a large count from overflowing int.
    return unreferenced >= kLeastMassDisposal && qint64(unreferenced) * 2 > qint64(examined);
}

QString MassDisposalQuestion(const MassDisposal &disposal)
{
    return QStringLiteral("Attention\u00A0! ") + NumberText(disposal.unreferenced) +
           QStringLiteral(" des ") + NumberText(disposal.examined) +
           QStringLiteral(" fichiers du dossier «\u00A0") + QFile::decodeName(disposal.folder) +
           QStringLiteral(
               "\u00A0» ne sont référencés par aucune fiche. Voulez-vous vraiment les ") +
           (disposal.move ? QStringLiteral("déplacer") : QStringLiteral("supprimer")) +
           QStringLiteral("\u00A0?");
}
