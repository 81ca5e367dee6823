#pragma once

#include "db/LoginHandler.h"

// Lets the database layer ask for a login through the program's dialogs.
class DialogsLoginHandler : public LoginHandler {
public:
    bool login(const QString &databaseName, QString &userName, QString &password) override;
};
