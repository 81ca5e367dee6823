#include "app/Dialogs.h"
#include "app/Main.h"
#include "app/PreviewDialog.h"
#include "purge/PurgeChecks.h"
#include "purge/PurgeRun.h"

void TFMain::BtApercuClick()
{
    const PurgeOptions options = purgeOptions();
    // A dry run makes no backup folder: it only has to be one that could be.
    const PurgeCheck check = CheckPurgeOptions(options, false);
    if (check != PurgeCheck::Passed) {
        MessageDlg(PurgeCheckText(check), mtError, mbOK);
        if (check != PurgeCheck::NothingChosen)
            Edit1->setFocus();
        return;
    }
    if (!reconnectIfLost())
        return;

    // One preview at a time: a new one replaces the last.
    delete findChild<PreviewDialog *>(QString(), Qt::FindDirectChildrenOnly);
    auto *dialog = new PreviewDialog(options, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();

    PurgeRequest request;
    request.options = options;
    request.dryRun = true;
    request.programFolder = ProgramFolder();
    request.minAgeSeconds = minAgeSeconds();
    dialog->run(request, Table1, Query1);
}
