#include "purge/OutcomeText.h"

#include "common/FrenchText.h"
#include "common/PathText.h"
#include "purge/PurgeRun.h"

#include <QStringList>

QString DryRunOutcomeText(bool moveFlag, int total, const QString &backupFolderText)
{
    const QString quotedFolder = QStringLiteral("\"") + backupFolderText + QStringLiteral("\".");
    if (moveFlag) {
        if (total == 0)
            return QStringLiteral(
                "Le programme ne déplacerait aucun fichier de votre base de données.");
        if (total == 1)
            return QStringLiteral("Le programme déplacerait un fichier de votre base de données "
                                  "vers le dossier ") +
                   quotedFolder;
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

QString PurgeOutcomeText(bool moveFlag, int total, const QString &backupFolderText)
{
    const QString quotedFolder = QStringLiteral("\"") + backupFolderText + QStringLiteral("\".");
    if (moveFlag) {
        if (total == 0)
            return QStringLiteral(
                "Le programme n'a déplacé aucun fichier de votre base de données.");
        if (total == 1)
            return QStringLiteral("Le programme a déplacé un fichier de votre base de données "
                                  "vers le dossier ") +
                   quotedFolder;
        return QStringLiteral("Le programme a déplacé ") + QString::number(total) +
               QStringLiteral(" fichiers de votre base de données vers le dossier ") + quotedFolder;
    }
    if (total == 0)
        return QStringLiteral("Le programme n'a supprimé aucun fichier de votre base de données.");
    if (total == 1)
        return QStringLiteral("Le programme a supprimé un fichier de votre base de données.");
    return QStringLiteral("Le programme a supprimé ") + QString::number(total) +
           QStringLiteral(" fichiers de votre base de données.");
}

QString OutcomeSpaceText(const PurgeOutcome &outcome, bool moveFlag, bool dryRun)
{
    if (outcome.total <= 0)
        return {};
    const QString size = SizeText(outcome.figures.disposedBytes);
    const QString label =
        dryRun ? (moveFlag ? QStringLiteral("Volume qui serait déplacé")
                           : QStringLiteral("Espace qui serait libéré"))
               : (moveFlag ? QStringLiteral("Volume déplacé") : QStringLiteral("Espace libéré"));
    return label + QStringLiteral("\u00A0: ") + size + u'.';
}

QString PurgeOutcomeDetails(const PurgeOutcome &outcome, bool moveFlag, bool dryRun)
{
    const DisposalFigures &figures = outcome.figures;
    QStringList lines;
    const auto nbsp = QChar(0x00A0);
    const QString space = OutcomeSpaceText(outcome, moveFlag, dryRun);
    if (!space.isEmpty())
        lines.append(space);
    const int settled = outcome.recovery.finished + outcome.recovery.untouched;
    if (settled > 0)
        lines.append(
            QStringLiteral("Une purge interrompue a été reprise") + nbsp + QStringLiteral(": ") +
            CountText(settled, QStringLiteral("fichier réglé"), QStringLiteral("fichiers réglés")) +
            u'.');
    if (outcome.stopped)
        lines.append(QStringLiteral("Purge interrompue avant la fin, à votre demande."));
    const int stayed = figures.failed + figures.unsettled;
    if (stayed > 0)
        lines.append(CountText(stayed, QStringLiteral("fichier inutilisé est resté"),
                               QStringLiteral("fichiers inutilisés sont restés")) +
                     QStringLiteral(" en place") + nbsp +
                     QStringLiteral(": le journal dit pourquoi."));
    if (figures.referencedMeanwhile > 0)
        lines.append(CountText(figures.referencedMeanwhile,
                               QStringLiteral("fichier a été référencé"),
                               QStringLiteral("fichiers ont été référencés")) +
                     QStringLiteral(" par une fiche pendant la purge et reste") +
                     (figures.referencedMeanwhile > 1 ? QStringLiteral("nt") : QString()) +
                     QStringLiteral(" en place."));
    if (figures.young > 0)
        lines.append(CountText(figures.young, QStringLiteral("fichier récent est resté"),
                               QStringLiteral("fichiers récents sont restés")) +
                     QStringLiteral(" en place (--min-age)."));
    if (!outcome.journalPaths.isEmpty())
        lines.append(QStringLiteral("Journal") + nbsp + QStringLiteral(": ") +
                     PathText(outcome.journalPaths.first()));
    return lines.join(u'\n');
}
