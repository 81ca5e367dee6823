#include "app/Dialogs.h"
#include "app/FProgress.h"
#include "app/Main.h"
#include "common/Common.h"
#include "common/Exception.h"
#include "common/FileSystem.h"
#include "db/BaseConnect.h"
#include "db/engine/BaseInUse.h"
#include "purge/MassDisposalBrake.h"
#include "purge/OutcomeText.h"
#include "purge/PurgeChecks.h"
#include "purge/PurgePhase.h"
#include "purge/PurgeRun.h"
#include "purge/journal/JournalLocation.h"
#include "purge/journal/JournalWriter.h"

#include <QDateTime>
#include <QFile>
#include <optional>

namespace {

// The window asks the user before a walk disposes of most of its folder; No,
// the safe answer, is the default.
class AskingGuard : public MassDisposalGuard {
public:
    bool confirmMassDisposal(const MassDisposal &disposal) override
    {
        return MessageDlg(MassDisposalQuestion(disposal), mtConfirmation, mbYes | mbNo, mbNo) ==
               mrYes;
    }
};

} // namespace

bool TFMain::reconnectIfLost()
{
    if (!DbSource.ConnectionLost())
        return true;
    try {
        DbSource.setConnected(false);
        DbSource.setConnected(true);
        return true;
    } catch (const std::exception &error) {
        // Exception::what() is its message in UTF-8.
        MessageDlg(QStringLiteral("La connexion à la base de données a été perdue et n'a pas pu "
                                  "être rétablie. Veuillez sélectionner la base à nouveau.\n") +
                       ConnectErrorText(ErrorMessage(error)),
                   mtError, mbOK);
    }
    // Back to the base page, without a base, where the search button is.
    resetBaseSelection();
    Main::Step = 0;
    FormShow();
    return false;
}

PurgeOptions TFMain::purgeOptions() const
{
    PurgeOptions options;
    options.choices.letters = CBLetters->isChecked();
    options.choices.docs = CBDocs->isChecked();
    options.choices.images = CBImages->isChecked();
    options.move = CheckBox1->isChecked();
    options.baseFolder = AddBackslash(QFile::encodeName(LSource->text()));
    options.backupFolder = QFile::encodeName(Edit1->text());
    return options;
}

void TFMain::BtExecuterClick()
{
    // The choices are taken once: the window stays disabled while they are in use.
    const PurgeOptions options = purgeOptions();
    const PurgeCheck check = CheckPurgeOptions(options);
    if (check != PurgeCheck::Passed) {
        MessageDlg(PurgeCheckText(check), mtError, mbOK);
        if (check != PurgeCheck::NothingChosen)
            Edit1->setFocus();
        return;
    }
    if (MessageDlg(PurgeConfirmationText(options), mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // Another workstation in the base: the safe answer, No, is the default.
    const QList<QByteArray> held = HeldBaseLockFiles(options.baseFolder, ProgramFolder());
    if (!held.isEmpty() &&
        MessageDlg(BaseInUseWarning(held) +
                       QStringLiteral("\n\nVoulez-vous purger malgré tout\u00a0?"),
                   mtConfirmation, mbYes | mbNo, mbNo) != mrYes)
        return;
    if (!reconnectIfLost())
        return;

    SetLabelCaption(LSource, QFile::decodeName(options.baseFolder));
    TProgressDlg &progress = *ProgressDlg;
    progress.setStatusText(PhaseStatusText(PurgePhase::Counting));
    progress.resetGauge();

    setEnabled(false);
    std::optional<PurgeOutcome> outcome;
    try {
        progress.show();
        progress.processMessages();
        PurgeRequest request;
        request.options = options;
        AskingGuard guard;
        PurgeRun run(request, Table1, Query1, progress, guard);
        try {
            run.run();
        } catch (...) {
            outcome = run.outcome();
            throw;
        }
        outcome = run.outcome();
    } catch (...) {
        // The user gets the window back before the error box tells what went wrong.
        progress.hide();
        setEnabled(true);
        if (HandlingOwnError())
            throw;
        // Said with the phase it broke, which only the progress dialog knows.
        throw EUnexpectedError(CurrentErrorText(PhaseActivityText(progress.phase())));
    }
    progress.hide();

    // The sentence users know comes first; the details follow in a paragraph of their own.
    QString text = PurgeOutcomeText(options.move, outcome->total, Edit1->text());
    const QString details = PurgeOutcomeDetails(*outcome, options.move, false);
    if (!details.isEmpty())
        text += QStringLiteral("\n\n") + details;
    MessageDlg(text, mtInformation, mbOK);
    setEnabled(true);
    BtFermerClick();
}
