#pragma once

#include <QString>

// Asks the user for the user name and password of a database that needs a login.
// The user interface provides it; the database layer knows no window.
class LoginHandler {
public:
    virtual ~LoginHandler() = default;
    // Returns false when the user cancels. userName comes in prefilled.
    virtual bool login(const QString &databaseName, QString &userName, QString &password) = 0;
    // False where logging in again asks nobody, so that a link lost in the
    // middle of a run may be opened again without a dialog coming up.
    virtual bool asksTheUser() const { return true; }
};
