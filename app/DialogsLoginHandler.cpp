/*
 * Forwards each login request to whichever dialogs are installed at that moment.
 */
#include "app/DialogsLoginHandler.h"

#include "app/Dialogs.h"

bool DialogsLoginHandler::login(const QString &databaseName, QString &userName, QString &password)
{
    return Dialogs::instance().login(databaseName, userName, password);
}
