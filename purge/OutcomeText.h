#pragma once

#include <QString>

struct PurgeOutcome;

// The message that reports a run's outcome.
QString PurgeOutcomeText(bool moveFlag, int total, const QString &backupFolderText);

// The outcome message of a dry run: what the run would have done, in the
// words of the real run's message.
QString DryRunOutcomeText(bool moveFlag, int total, const QString &backupFolderText);

// The space freed, or the volume moved (what would be, in a dry run):
// "Espace libéré : 1,2 Mo."; empty when nothing went.
QString OutcomeSpaceText(const PurgeOutcome &outcome, bool moveFlag, bool dryRun);

// What the outcome message leaves out, one sentence a line: the space freed
// or moved, the files that stayed and why, a stop, and where the journal is.
// Empty when nothing went and nothing stayed.
QString PurgeOutcomeDetails(const PurgeOutcome &outcome, bool moveFlag, bool dryRun);
