#include "purge/MassDisposalBrake.h"

#include <QFile>

namespace {

constexpr int kLeastMassDisposal = 200;

} // namespace

bool MassDisposalNeedsConfirming(int unreferenced, int examined)
{
    return unreferenced >= kLeastMassDisposal && qint64(unreferenced) * 2 > qint64(examined);
}

QString MassDisposalQuestion(const MassDisposal &disposal)
{
    return QStringLiteral("Attention ! ") + QString::number(disposal.unreferenced) +
           QStringLiteral(" des ") + QString::number(disposal.examined) +
           QStringLiteral(" fichiers du dossier « ") + QFile::decodeName(disposal.folder) +
           QStringLiteral(" » ne sont référencés par aucune fiche. Voulez-vous vraiment les ") +
           (disposal.move ? QStringLiteral("déplacer") : QStringLiteral("supprimer")) +
           QStringLiteral(" ?");
}
