#include "app/Dialogs.h"
#include "app/FProgress.h"
#include "app/Main.h"
#include "common/Common.h"
#include "common/FileSystem.h"
#include "purge/MassDisposalBrake.h"
#include "purge/PurgeRun.h"
#include "purge/PurgeWalks.h"

#include <QFile>
#include <cstdlib>

namespace {

// The resolved path of an existing folder (links and ".." taken out), empty
// when it cannot be resolved.
QByteArray CanonicalFolder(const QByteArray &folder)
{
    char *resolved = ::realpath(folder.constData(), nullptr);
    if (!resolved)
        return {};
    const QByteArray result(resolved);
    std::free(resolved);
    return result;
}

// Files moved into a folder that the walks examine would be found again and
// moved once more, deeper; a folder that cannot be resolved counts as inside.
bool LiesInDocumentFolder(const QByteArray &backupFolder, const QByteArray &baseFolder)
{
    const QByteArray backup = CanonicalFolder(backupFolder);
    if (backup.isEmpty())
        return true;
    for (const char *name : {"Letters", "Images", "Docs", "Imports"}) {
        const QByteArray documents = CanonicalFolder(baseFolder + name);
        if (!documents.isEmpty() &&
            (backup == documents || backup.startsWith(AddBackslash(documents))))
            return true;
    }
    return false;
}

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
                       QString::fromUtf8(error.what()),
                   mtError, mbOK);
    }
    // Back to the base page, without a base, where the search button is.
    resetBaseSelection();
    Main::Step = 0;
    FormShow();
    return false;
}

void TFMain::BtExecuterClick()
{
    PurgeChoices choices;
    choices.letters = CBLetters->isChecked();
    choices.docs = CBDocs->isChecked();
    choices.images = CBImages->isChecked();
    if (!choices.any()) {
        MessageDlg(QStringLiteral("Veuillez préciser les éléments à supprimer."), mtError, mbOK);
        return;
    }
    if (CheckBox1->isChecked()) {
        if (Edit1->text().isEmpty()) {
            MessageDlg(QStringLiteral("Veuillez préciser le dossier de sauvegarde."), mtError,
                       mbOK);
            Edit1->setFocus();
            return;
        }
        if (!ForceDirectories(backupFolder()) ||
            LiesInDocumentFolder(backupFolder(), AddBackslash(baseFolder()))) {
            MessageDlg(QStringLiteral("Veuillez préciser un dossier de sauvegarde correct."),
                       mtError, mbOK);
            Edit1->setFocus();
            return;
        }
    }
    if (MessageDlg(QStringLiteral("Attention ! Vous allez supprimer les fichiers \"inexploités\" "
                                  "présents dans la base sélectionnée. Voulez-vous continuer ?"),
                   mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    if (!reconnectIfLost())
        return;

    SetLabelCaption(LSource, QFile::decodeName(AddBackslash(baseFolder())));
    TProgressDlg &progress = *ProgressDlg;
    progress.setStatusText(QStringLiteral("Comptabilisation des fichiers. Veuillez patienter... "));
    progress.resetGauge();

    int total = 0;
    setEnabled(false);
    try {
        progress.show();
        progress.processMessages();
        AskingGuard guard;
        PurgeWalks walks(Table1, Query1, *this, progress, guard);
        total = RunPurgePhases(choices, baseFolder(), walks, progress);
    } catch (...) {
        // The user gets the window back before the error box tells what went wrong.
        progress.hide();
        setEnabled(true);
        throw;
    }
    progress.hide();

    MessageDlg(PurgeOutcomeText(moveFlag(), total, Edit1->text()), mtInformation, mbOK);
    setEnabled(true);
    BtFermerClick();
}
