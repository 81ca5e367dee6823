/*
 * Pairs the exit status constants with their French meanings, in a list that HelpText prints as
 * its last paragraph.
 */
#include "app/cli/ExitStatus.h"

const QList<ExitStatusMeaning> &ExitStatusMeanings()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The last code reads "128+N".
    static const QList<ExitStatusMeaning> meanings = {
        {QString::number(ExitStatus::Done), QStringLiteral("terminé")},
        {QString::number(ExitStatus::Error), QStringLiteral("erreur")},
        {QString::number(ExitStatus::Usage),
         QStringLiteral("erreur d'utilisation ou confirmation refusée")},
        {QString::number(ExitStatus::Braked),
         QStringLiteral("arrêt par une sécurité (frein, base en cours d'utilisation)")},
        {QString::number(ExitStatus::Partial),
         QStringLiteral("terminé mais des fichiers sont restés ou ont été ignorés (chacun est "
                        "cité)")},
        {QString::number(ExitStatus::Signalled) + QStringLiteral("+N"),
         QStringLiteral("arrêt par le signal N (Ctrl-C\u00a0: 130)")},
    };
    return meanings;
}
