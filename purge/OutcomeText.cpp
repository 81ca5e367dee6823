/*
 * Words the French reports of a purge from its counts, with moveFlag and dryRun choosing the verbs
 * throughout. PurgeOutcomeText gives the main sentence and PurgeOutcomeDetails the lines that
 * complete it, built in part by OutcomeSpaceText and JournalText. A stopped run has a one-line
 * report of its own, which takes its participles from DisposedWordsOf. Nothing is kept between
 * calls, so the functions can be called in any order.
 */
#include "purge/OutcomeText.h"

#include "common/FrenchText.h"
#include "common/PathText.h"
#include "purge/PurgeRun.h"

#include <QStringList>

QString PurgeOutcomeText(bool moveFlag, int total, const QString &backupFolderText, bool dryRun)
{
    // A dry run says, in the conditional, what the real run would have done.
    const QString verb =
        dryRun ? (moveFlag ? QStringLiteral("déplacerait") : QStringLiteral("supprimerait"))
               : (moveFlag ? QStringLiteral("a déplacé") : QStringLiteral("a supprimé"));
    if (total == 0) {
        // The negation is elided before the vowel of the past tense: "n'a supprimé aucun fichier",
        // but "ne supprimerait aucun fichier".
        const QString none = (dryRun ? QStringLiteral("ne ") : QStringLiteral("n'")) + verb;
        return QStringLiteral("Le programme ") + none +
               QStringLiteral(" aucun fichier de votre base de données.");
    }
    const QString files = total == 1 ? QStringLiteral("un fichier")
                                     : QString::number(total) + QStringLiteral(" fichiers");
    // Both forms bring the full stop, so the sentence below adds none. The backup folder is named
    // only for a move, and only when at least one file went.
    const QString where =
        moveFlag ? QStringLiteral(" vers le dossier \"") + backupFolderText + QStringLiteral("\".")
                 : QStringLiteral(".");
    return QStringLiteral("Le programme ") + verb + u' ' + files +
           QStringLiteral(" de votre base de données") + where;
}

DisposedWords DisposedWordsOf(bool moveFlag, bool dryRun)
{
    if (dryRun) {
        const QString word =
            moveFlag ? QStringLiteral("à déplacer") : QStringLiteral("à supprimer");
        // An infinitive does not agree in number, so one and many are the same here, unlike the
        // participles below.
        return {word, word};
    }
    return moveFlag ? DisposedWords{QStringLiteral("déplacé"), QStringLiteral("déplacés")}
                    : DisposedWords{QStringLiteral("supprimé"), QStringLiteral("supprimés")};
}

QString StoppedOutcomeText(const PurgeOutcome &outcome, bool moveFlag, bool dryRun)
{
    const DisposedWords words = DisposedWordsOf(moveFlag, dryRun);
    // Only the first journal is named, even when the run has several; the word "aucun" keeps the
    // label from standing alone.
    const QString journal = outcome.journalPaths.isEmpty() ? QStringLiteral("aucun")
                                                           : PathText(outcome.journalPaths.first());
    return FrenchLabel(QStringLiteral("Purge interrompue"),
                       CountText(outcome.total, QStringLiteral("fichier ") + words.one,
                                 QStringLiteral("fichiers ") + words.many)) +
           QStringLiteral("\u00A0; ") + FrenchLabel(QStringLiteral("journal"), journal);
}

QString StayedFilesListedText(int stayed)
{
    return CountText(stayed, QStringLiteral("fichier est resté en place"),
                     QStringLiteral("fichiers sont restés en place")) +
           QStringLiteral("\u00A0; chacun est cité plus haut et dans le journal.");
}

QString JournalText(const QByteArray &path)
{
    return FrenchLabel(QStringLiteral("Journal"), PathText(path));
}

QString OutcomeSpaceText(const PurgeOutcome &outcome, bool moveFlag, bool dryRun)
{
    // The count decides, not the bytes: a run that disposed of empty files only still gets its
    // line, with a size of zero.
    if (outcome.total <= 0)
        return {};
    const QString size = SizeText(outcome.figures.disposedBytes);
    const QString label =
        dryRun ? (moveFlag ? QStringLiteral("Volume qui serait déplacé")
                           : QStringLiteral("Espace qui serait libéré"))
               : (moveFlag ? QStringLiteral("Volume déplacé") : QStringLiteral("Espace libéré"));
    // The full stop is joined to the size because FrenchLabel receives the rest of the sentence as
    // its second argument.
    return FrenchLabel(label, size + u'.');
}

QString PurgeOutcomeDetails(const PurgeOutcome &outcome, bool moveFlag, bool dryRun)
{
    const DisposalFigures &figures = outcome.figures;
    QStringList lines;
    const QString space = OutcomeSpaceText(outcome, moveFlag, dryRun);
    // An empty text is left out, since joining it would open the details with a blank line.
    if (!space.isEmpty())
        lines.append(space);
    // Files that the recovery finished and files it found untouched both count as settled: 2
    // finished and 1 untouched are reported as 3.
    const int settled = outcome.recovery.finished + outcome.recovery.untouched;
    if (settled > 0)
        lines.append(FrenchLabel(
            QStringLiteral("Une purge interrompue a été reprise"),
            CountText(settled, QStringLiteral("fichier réglé"), QStringLiteral("fichiers réglés")) +
                u'.'));
    if (outcome.stopped)
        lines.append(QStringLiteral("Purge interrompue avant la fin, à votre demande."));
    // Failed and unsettled files share one line that refers to the journal for the reason. Files
    // kept because a record now refers to them, or because they are recent, are not in this sum:
    // each group has its own line below, which states the reason itself.
    const int stayed = figures.failed + figures.unsettled;
    if (stayed > 0)
        lines.append(FrenchLabel(CountText(stayed, QStringLiteral("fichier inutilisé est resté"),
                                           QStringLiteral("fichiers inutilisés sont restés")) +
                                     QStringLiteral(" en place"),
                                 QStringLiteral("le journal dit pourquoi.")));
    // The second verb must agree with the count as well: the ending "nt" turns "reste" into
    // "restent" from 2 files on.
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
        lines.append(JournalText(outcome.journalPaths.first()));
    // The separator goes between lines only, so the text has no newline at its end, and it is
    // empty when no line was added.
    return lines.join(u'\n');
}
