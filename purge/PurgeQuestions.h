#pragma once

#include "purge/MassDisposalBrake.h"

#include <QByteArray>
#include <QList>

struct PurgeOptions;

// What a purge run asks its front end before it touches anything, in this
// order, after its own checks of the choices: whether to go on while another
// workstation works in the base, then the confirmation (not asked of a dry
// run), then whether the front end is ready; and, while it runs, the brake
// (MassDisposalGuard). The window asks the user; the command line asks at the
// terminal or decides by its options. Each answer may say what it decided:
// the run only learns yes or no.
class PurgeQuestions : public MassDisposalGuard {
public:
    // Engine lock files of other workstations are held (heldFiles): true
    // runs all the same.
    virtual bool proceedDespiteBaseInUse(const QList<QByteArray> &heldFiles) = 0;
    // The last question before anything is touched.
    virtual bool confirmRun(const PurgeOptions &options) = 0;
    // Every question answered yes: a window connects again if its
    // connection was lost and shows its progress. False withdraws the run.
    virtual bool readyToRun() { return true; }
};
