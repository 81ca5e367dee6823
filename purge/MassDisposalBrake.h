#pragma once

#include <QByteArray>
#include <QString>

// What a walk is about to dispose of, counted before it disposes of anything.
struct MassDisposal {
    // The walked folder, without a trailing separator.
    QByteArray folder;
    int unreferenced = 0;
    int examined = 0;
    bool move = false;
};

// A walk asks before disposing of more than half of the files it examines,
// once that is at least 200 files: a wrong base or an emptied table looks
// exactly like that.
bool MassDisposalNeedsConfirming(int unreferenced, int examined);

// The question put to the user.
QString MassDisposalQuestion(const MassDisposal &disposal);

// Answers the question: the window asks the user; a front end without one
// decides by its own options.
class MassDisposalGuard {
public:
    virtual ~MassDisposalGuard() = default;
    // True lets the walk go on; false ends it with nothing disposed of.
    virtual bool confirmMassDisposal(const MassDisposal &disposal) = 0;
};
