#pragma once

#include "purge/PurgeOptions.h"

#include <QByteArray>
#include <QString>

class PurgeProgress;
class PurgeWalks;

// The counting and the phases of a purge run, once the user has confirmed it:
// the gauge's maximum from the files of every chosen folder, then letters,
// images and imported documents in that order. Returns the number of files
// deleted or moved. Database errors are not caught.
int RunPurgePhases(const PurgeChoices &choices, const QByteArray &baseFolder, PurgeWalks &walks,
                   PurgeProgress &progress);

// The message that reports a run's outcome.
QString PurgeOutcomeText(bool moveFlag, int total, const QString &backupFolderText);
