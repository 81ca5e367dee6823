#pragma once

#include "purge/journal/JournalReader.h"
#include "purge/journal/JournalWriter.h"
#include "purge/restore/RestoreScope.h"

#include <QByteArray>
#include <QString>
#include <functional>

// One thing a restore did, or would do in a dry run, or could not do.
struct RestoreStep {
    enum class Kind {
        Restored,          // put back from the backup
        BackupCopyRemoved, // the same bytes were back in place: the backup's copy went
        AlreadyInPlace,    // nothing in the backup, the file in its place
        Skipped,           // not put back, for reason
        Refused,           // a line leading out of the base or the backup: reason
        AsideRemoved,      // a copy set aside by a stopped move, identical to counterpartPath
        AsidePutBack,      // a copy set aside, back under its own name (originalPath)
        AsideKept,         // a copy set aside that stays: reason
    };
    Kind kind = Kind::Skipped;
    // The journal line that names the file.
    int line = 0;
    QByteArray backupPath;
    QByteArray originalPath;
    // For the copies set aside: the aside, and the other place of its file.
    QByteArray asidePath;
    QByteArray counterpartPath;
    QString reason;
};

struct RestoreTotals {
    // Put back, the backup's identical copies removed included.
    int restored = 0;
    int alreadyInPlace = 0;
    // Files not put back (lines refused included) and copies set aside kept.
    int skipped = 0;
    int unreadableLines = 0;

    // Every file back or in place, every line read.
    bool complete() const { return skipped == 0 && unreadableLines == 0; }
};

// Puts back every file that the journal says was moved, or was about to be
// (an announced move with no outcome after it: the run stopped there), from
// the backup folder to its place in the base, with the purge's safe move:
// never replacing anything, missing folders made again. Each path is resolved
// below its folder of scope without following ".." or links out of it; a line
// that leads out is refused. Copies that a stopped move set aside are settled
// first (IntentState). A file already in place (in the backup no more) reads
// so; one whose place holds other bytes, or that is no longer in the backup,
// is skipped. Folders of the backup tree that the restore empties go. A dry
// run changes nothing and tells what would happen. Each step is told to
// onStep and written to journal (may be null; never in a dry run), which is
// created before the first file moves. Raises Exception when the base folder
// or the journal cannot be opened.
RestoreTotals RestoreFromJournal(const JournalContent &content, const RestoreScope &scope,
                                 bool dryRun, JournalWriter *journal,
                                 const std::function<void(const RestoreStep &)> &onStep);

// The same, reading the journal a line at a time (three times: the scope,
// the moves a stopped run left, the moves), so that a journal of any length
// is restored in bounded memory. The damaged lines are counted once the
// journal is read.
RestoreScope FindRestoreScope(JournalStream &stream);
RestoreTotals RestoreFromJournal(JournalStream &stream, const RestoreScope &scope, bool dryRun,
                                 JournalWriter *journal,
                                 const std::function<void(const RestoreStep &)> &onStep);

// "Restauration terminée : 12 fichiers remis en place, un fichier ignoré." and
// its dry-run form.
QString RestoreTotalsText(const RestoreTotals &totals, bool dryRun);
