#pragma once

#include "app/cli/StopSignals.h"
#include "purge/PurgeQuestions.h"

#include <optional>

class TerminalProgress;
struct CommandLine;

// The run's questions at the terminal: asked when standard input is one,
// otherwise answered by --yes, --force and --dry-run, each answer said on
// standard error. Once every question is answered yes, a stop signal asks the
// run to stop instead of ending the program.
class TerminalQuestions : public PurgeQuestions {
public:
    TerminalQuestions(const CommandLine &line, TerminalProgress &progress);

    bool proceedDespiteBaseInUse(const QList<QByteArray> &heldFiles) override;
    bool confirmRun(const PurgeOptions &options) override;
    bool readyToRun() override;
    bool confirmMassDisposal(const MassDisposal &disposal) override;

private:
    const CommandLine &m_line;
    TerminalProgress &m_progress;
    std::optional<StopSignals> m_stopSignals;
};
