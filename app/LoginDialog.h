#pragma once

#include <QString>

// The database login dialog: the database's name, the user name (prefilled)
// and the password (empty, masked, with the focus). False when cancelled;
// otherwise userName and password hold what was typed.
bool ShowLoginDialog(const QString &databaseName, QString &userName, QString &password);
