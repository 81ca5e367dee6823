#pragma once

#include "purge/PurgePhase.h"

#include <QString>

// What a purge run shows while it works: the progress dialog's status text and
// gauge, and the pump that keeps the windows painted. The window implements it.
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
};
