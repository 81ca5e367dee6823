#pragma once

#include <QByteArray>
#include <QString>

struct PurgeOutcome;

// The sentence that reports a run's outcome; a dry run's says, in the words
// of the real run's, what it would have done.
QString PurgeOutcomeText(bool moveFlag, int total, const QString &backupFolderText,
                         bool dryRun = false);

// What became of a file that went: "supprimé" and "supprimés", "déplacé" and
// "déplacés"; in a dry run "à supprimer" or "à déplacer".
struct DisposedWords {
    QString one;
    QString many;
};
DisposedWords DisposedWordsOf(bool moveFlag, bool dryRun);

// A run stopped by a signal: "Purge interrompue : 3 fichiers supprimés ;
// journal : <path>" ("aucun" without a journal).
QString StoppedOutcomeText(const PurgeOutcome &outcome, bool moveFlag, bool dryRun);

// Files that stayed, each told on its own line before: "2 fichiers sont restés
// en place ; chacun est cité plus haut et dans le journal."
QString StayedFilesListedText(int stayed);

// "Journal : <path>".
QString JournalText(const QByteArray &path);

// The space freed, or the volume moved (what would be, in a dry run):
// "Espace libéré : 1,2 Mo."; empty when nothing went.
QString OutcomeSpaceText(const PurgeOutcome &outcome, bool moveFlag, bool dryRun);

// What the outcome message leaves out, one sentence a line: the space freed
// or moved, the files that stayed and why, a stop, and where the journal is.
// Empty when nothing went and nothing stayed.
QString PurgeOutcomeDetails(const PurgeOutcome &outcome, bool moveFlag, bool dryRun);
