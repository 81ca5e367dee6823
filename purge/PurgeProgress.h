#pragma once

#include "purge/PurgePhase.h"

#include <QList>
#include <QString>

struct JournalEntry;

// What a purge run shows while it works: the progress dialog's status text and
// gauge, the pump that keeps the windows painted, and the files as they go or
// stay. Each front end implements it; the run tells it everything through it.
class PurgeProgress {
public:
    virtual ~PurgeProgress() = default;
    virtual void setStatusText(const QString &text) = 0;
    // A phase of the run begins: by default its status text is shown.
    virtual void enterPhase(PurgePhase phase) { setStatusText(PhaseStatusText(phase)); }
    // Progress to 0, then the maximum to 0.
    virtual void resetGauge() = 0;
    virtual void raiseMaximum(int count) = 0;
    // Progress + 1; the gauge keeps it within its maximum.
    virtual void stepProgress() = 0;
    // Files the walks will examine, each once, however often a walk meets it
    // (the gauge counts a folder walked twice twice): raised while counting,
    // then stepped for each file met for the first time, and for the files
    // of a folder that the brake kept whole.
    virtual void raiseFilesToExamine(int count) { (void)count; }
    virtual void filesExamined(int count) { (void)count; }
    virtual void processMessages() = 0;
    // True once the user asked the run to stop (Annuler, or a signal on the
    // terminal): the run ends after the file in hand.
    virtual bool stopRequested() const { return false; }

    // A file was deleted or moved (in a dry run: would be).
    virtual void fileDisposed() {}
    // A file stays for a reason, told by its journal line.
    virtual void fileKept(const JournalEntry &entry) { (void)entry; }
    // The lines of the report as they are written, whether or not the run
    // writes one: a window lists a dry run's files from them.
    virtual void filesReported(const QList<JournalEntry> &entries) { (void)entries; }
    // What the run has to say beside its files, in French: a document folder
    // that is a link, a stopped earlier run that it could not settle entirely.
    virtual void notice(const QString &text) { (void)text; }
};
