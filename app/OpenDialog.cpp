/*
 * Passes the settings to the current Dialogs object, which shows the dialog.
 */
#include "app/OpenDialog.h"

#include "app/Dialogs.h"

bool TOpenDialog::Execute()
{
    return Dialogs::instance().executeOpenDialog(*this);
}
