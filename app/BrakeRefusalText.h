#pragma once

#include "purge/MassDisposalBrake.h"

#include <QString>

// What the outcome says of a folder that the user kept whole at the brake's
// question: which folder, and why it was left.
QString BrakeRefusalText(const MassDisposal &disposal);
