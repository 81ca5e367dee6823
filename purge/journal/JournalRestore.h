#pragma once

#include "purge/journal/JournalEntry.h"
#include "purge/journal/JournalWriter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// One file of a restore: put back, or skipped and why.
struct RestoreStep {
    QByteArray backupPath;
    QByteArray originalPath;
    bool restored = false;
    // Empty when restored.
    QString reason;
};

struct RestoreTotals {
    int restored = 0;
    int skipped = 0;
};

// Puts every file that the journal says was moved back where it was, with
// the same safe move as the purge (never replacing anything, its folders
// created again). A file no longer in the backup, or whose old place is
// taken, is skipped. Folders of the backup tree that the restore empties go.
// A dry run changes nothing and tells what would happen. Each file is told
// to onStep and written to journal (may be null; never in a dry run).
RestoreTotals RestoreFromJournal(const QList<JournalEntry> &entries, bool dryRun,
                                 JournalWriter *journal,
                                 const std::function<void(const RestoreStep &)> &onStep);

// "12 fichiers remis en place, 1 fichier ignoré." and its dry-run form.
QString RestoreTotalsText(const RestoreTotals &totals, bool dryRun);
