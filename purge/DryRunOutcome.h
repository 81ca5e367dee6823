#pragma once

#include <QString>

// The outcome message of a dry run: what the run would have done, in the
// words of the real run's message.
QString DryRunOutcomeText(bool moveFlag, int total, const QString &backupFolderText);
