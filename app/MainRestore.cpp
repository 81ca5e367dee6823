/*
 * Opens the restore dialog over the main window in place of an earlier one, fills its journal
 * list, then selects a given journal.
 */
#include "app/Main.h"
#include "app/RestoreDialog.h"
#include "purge/journal/JournalLocation.h"

void TFMain::BtRestaurerClick()
{
    openRestore({});
}

void TFMain::openRestore(const QByteArray &journal)
{
    // With no earlier dialog the pointer is null, and deleting null does nothing.
    delete findChild<RestoreDialog *>(QString(), Qt::FindDirectChildrenOnly);
    auto *dialog = new RestoreDialog(JournalFolder(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->refresh();
    if (!journal.isEmpty())
        dialog->selectJournal(journal);
}
