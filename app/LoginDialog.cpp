/*
 * Asks for a user name and password in a modal dialog built in code. ShowLoginDialog lays out the
 * fields, blocks in exec and copies the typed text to the caller's strings only when the dialog is
 * accepted.
 */
#include "app/LoginDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The longest user name and password the engine takes.
constexpr int MaxLoginLength = 31;

} // namespace

bool ShowLoginDialog(const QString &databaseName, QString &userName, QString &password)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("LoginDialog"));
    dialog.setWindowTitle(QStringLiteral("Connexion base de données"));
    // CustomizeWindowHint switches off the default decorations, so the title bar and close button
    // have to be asked for by name.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);

    auto *database = new QLabel(QStringLiteral("Base de données : ") + databaseName);
    database->setObjectName(QStringLiteral("DatabaseName"));
    // Plain text shows a name containing markup characters as it is, where the label would
    // otherwise detect rich text.
    database->setTextFormat(Qt::PlainText);

    auto *userEdit = new QLineEdit(userName);
    userEdit->setObjectName(QStringLiteral("UserName"));
    // The limit also cuts the prefilled text: a 40-character name shows, and returns, its first 31
    // characters.
    userEdit->setMaxLength(MaxLoginLength);
    auto *passwordEdit = new QLineEdit;
    passwordEdit->setObjectName(QStringLiteral("Password"));
    passwordEdit->setMaxLength(MaxLoginLength);
    passwordEdit->setEchoMode(QLineEdit::Password);

    auto *userLabel = new QLabel(QStringLiteral("&Utilisateur :"));
    // The buddy makes the label's mnemonic work: Alt+U moves the focus to the user name.
    userLabel->setBuddy(userEdit);
    auto *passwordLabel = new QLabel(QStringLiteral("&Mot de passe :"));
    passwordLabel->setBuddy(passwordEdit);

    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    // Enter in either field then accepts the dialog.
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto *fields = new QFormLayout;
    fields->addRow(userLabel, userEdit);
    fields->addRow(passwordLabel, passwordEdit);
    // Adding the widgets to the dialog's layout makes the dialog their parent, so they are deleted
    // with it when the function returns.
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(database);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    // The dialog follows its layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    passwordEdit->setFocus();
    // Cancelling or closing the window returns here, with both of the caller's strings untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    userName = userEdit->text();
    password = passwordEdit->text();
    return true;
}
