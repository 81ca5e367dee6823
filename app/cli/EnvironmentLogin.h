#pragma once

#include "db/LoginHandler.h"

// The login of a SQL Server base on the command line: no dialog, the password
// from OSTRIVANEL_MSSQL_PASSWORD. When that variable is not set, connecting
// fails with a French message that names it.
class EnvironmentLogin : public LoginHandler {
public:
    bool login(const QString &databaseName, QString &userName, QString &password) override;
    bool asksTheUser() const override { return false; }
};
