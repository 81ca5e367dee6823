#include "app/BrakeRefusalText.h"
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
#include "purge/PurgeQuestions.h"
#include "purge/PurgeRun.h"

#include <QFile>
#include <functional>

namespace {

// The window asks the user each of the run's questions; No, the safe answer,
// is the default where the run would go against a warning.
class WindowQuestions : public PurgeQuestions {
public:
    explicit WindowQuestions(std::function<bool()> ready) : m_ready(std::move(ready)) {}

    bool proceedDespiteBaseInUse(const QList<QByteArray> &heldFiles) override
    {
        return MessageDlg(BaseInUseWarning(heldFiles) +
                              QStringLiteral("\n\nVoulez-vous purger malgré tout\u00a0?"),
                          mtConfirmation, mbYes | mbNo, mbNo) == mrYes;
    }
    bool confirmRun(const PurgeOptions &options) override
    {
        return MessageDlg(PurgeConfirmationText(options), mtConfirmation, mbYes | mbNo) == mrYes;
    }
    bool readyToRun() override { return m_ready(); }
    bool confirmMassDisposal(const MassDisposal &disposal) override
    {
        const bool confirmed =
            MessageDlg(MassDisposalQuestion(disposal), mtConfirmation, mbYes | mbNo, mbNo) == mrYes;
        if (!confirmed)
            refused.append(disposal);
        return confirmed;
    }
    // The folders left whole, for the outcome to name.
    QList<MassDisposal> refused;

private:
    std::function<bool()> m_ready;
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
    // The program makes its progress dialog at start; a window made on its
    // own makes one when first asked to run.
    if (!ProgressDlg)
        new TProgressDlg(this);
    TProgressDlg &progress = *ProgressDlg;
    WindowQuestions questions([&] {
        if (!reconnectIfLost())
            return false;
        SetLabelCaption(LSource, QFile::decodeName(options.baseFolder));
        setEnabled(false);
        progress.show();
        return true;
    });
    PurgeRequest request;
    request.options = options;
    request.programFolder = ProgramFolder();
    request.minAgeSeconds = minAgeSeconds();
    const PurgeOutcome outcome = PurgeRun(request, Table1, Query1, progress, questions).run();

    if (outcome.end == PurgeEnd::Refused) {
        if (outcome.refusedAt == PurgeGate::Checks) {
            MessageDlg(PurgeCheckText(outcome.check), mtError, mbOK);
            if (outcome.check != PurgeCheck::NothingChosen)
                Edit1->setFocus();
        }
        return;
    }
    progress.hide();
    if (outcome.end == PurgeEnd::Failed) {
        // The user gets the window back before the error box tells what went wrong.
        setEnabled(true);
        std::rethrow_exception(outcome.failure);
    }

    // The sentence users know comes first; the details follow in a paragraph of their own.
    QString text = PurgeOutcomeText(options.move, outcome.total, Edit1->text());
    const QString details = PurgeOutcomeDetails(outcome, options.move, false);
    if (!details.isEmpty())
        text += QStringLiteral("\n\n") + details;
    for (const MassDisposal &disposal : std::as_const(questions.refused))
        text += QStringLiteral("\n\n") + BrakeRefusalText(disposal);
    // After a move, the box offers to put the files back from its journal.
    if (options.move && !outcome.journalPaths.isEmpty()) {
        const bool restore =
            MessageDlgWithAction(text, mtInformation, QStringLiteral("Restaurer…")) == mrAction;
        setEnabled(true);
        if (restore) {
            openRestore(outcome.journalPaths.first());
            return;
        }
    } else {
        MessageDlg(text, mtInformation, mbOK);
        setEnabled(true);
    }
    BtFermerClick();
}
