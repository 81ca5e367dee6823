/*
 * Answers the purge's yes-or-no questions from the command-line options first and from the
 * keyboard only when they leave the matter open. Each method tests its options in a fixed order
 * and returns at the first that decides, so that order sets which option wins. An answer given
 * without asking is explained on standard error, except the silent consent of --yes. --yes and
 * --force are not interchangeable: the first confirms the run, the second overrides a base in use
 * or a mass disposal.
 */
#include "app/cli/TerminalQuestions.h"

#include "app/cli/CommandLine.h"
#include "app/cli/CommandOutput.h"
#include "app/cli/TerminalProgress.h"
#include "common/FrenchText.h"
#include "db/engine/BaseInUse.h"
#include "purge/PurgeChecks.h"

// Both are kept by reference, so the command line and the progress must outlive this object.
TerminalQuestions::TerminalQuestions(const CommandLine &line, TerminalProgress &progress)
    : m_line(line), m_progress(progress)
{
}

bool TerminalQuestions::proceedDespiteBaseInUse(const QList<QByteArray> &heldFiles)
{
    PrintError(BaseInUseWarning(heldFiles));
    // Tested before --force: with both options the run goes on as a simulation, and the message
    // about lock files left in place is not shown.
    if (m_line.dryRun) {
        PrintError(FrenchLabel(QStringLiteral("Simulation"), QStringLiteral("elle continue.")));
        return true;
    }
    if (m_line.force) {
        PrintError(FrenchLabel(QStringLiteral("--force"),
                               QStringLiteral("la purge a lieu malgré tout\u00a0; les fichiers "
                                              "verrous restent en place.")));
        return true;
    }
    PrintError(FrenchLabel(QStringLiteral("Purge refusée"),
                           QStringLiteral("relancez quand les autres postes ont fermé "
                                          "l'application, ou avec --force.")));
    return false;
}

bool TerminalQuestions::confirmRun(const PurgeOptions &options)
{
    if (m_line.yes)
        return true;
    // Descriptor 0 is standard input. Without a terminal there is nobody to answer, so the
    // question is still printed, to show what was refused, and the run is declined.
    if (!IsTerminal(0)) {
        PrintError(PurgeConfirmationText(options));
        PrintError(FrenchLabel(QStringLiteral("Pas de terminal pour répondre"),
                               QStringLiteral("purge refusée (relancez avec --yes pour "
                                              "confirmer d'avance).")));
        return false;
    }
    if (AskYesNo(PurgeConfirmationText(options)))
        return true;
    PrintError(QStringLiteral("Purge annulée."));
    return false;
}

bool TerminalQuestions::readyToRun()
{
    // The handler lives in this object from here until its destruction, so this object has to last
    // as long as the run.
    m_stopSignals.emplace();
    return true;
}

// The brake: at a terminal, unless --yes was given, the user is asked;
// otherwise the folder stays, unless --force was given.
bool TerminalQuestions::confirmMassDisposal(const MassDisposal &disposal)
{
    // The bar's line has no line break while it is being redrawn; without this the question would
    // be written onto it.
    m_progress.endLine();
    if (m_line.force) {
        PrintError(MassDisposalQuestion(disposal));
        PrintError(FrenchLabel(QStringLiteral("--force"),
                               QStringLiteral("le dossier est purgé malgré tout.")));
        return true;
    }
    // --yes does not approve a mass disposal, it only rules out asking: with --yes and no --force,
    // control falls to the refusal below. A dry run without --force ends there too.
    if (!m_line.yes && !m_line.dryRun && IsTerminal(0)) {
        if (AskYesNo(MassDisposalQuestion(disposal)))
            return true;
        PrintError(QStringLiteral("Dossier non purgé."));
        return false;
    }
    PrintError(MassDisposalQuestion(disposal));
    PrintError(FrenchLabel(QStringLiteral("Dossier non purgé"),
                           QStringLiteral("relancez avec --force pour le purger.")));
    return false;
}
