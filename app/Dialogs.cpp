/*
 * Keeps one program-wide pointer to the installed dialogs and forwards the free functions to it,
 * so callers need not know which implementation answers. setInstance() must run before the first
 * shortcut, because instance() ends the program while the pointer is null.
 */
#include "app/Dialogs.h"

#include <QtGlobal>

namespace {

// Not owned: replacing it deletes nothing, so whoever installs an object must keep it alive until
// it is replaced.
Dialogs *current = nullptr;

} // namespace

Dialogs &Dialogs::instance()
{
    if (!current)
        qFatal("No dialogs are installed");
    return *current;
}

Dialogs *Dialogs::setInstance(Dialogs *dialogs)
{
    Dialogs *previous = current;
    current = dialogs;
    return previous;
}

QString MessageBoxCaption(MsgDlgType type)
{
    switch (type) {
    case mtError:
        return QStringLiteral("Erreur");
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        return QStringLiteral("Confirmation");
    }
    return {};
}

QStringList MessageBoxButtonTexts(MsgDlgButtons buttons)
{
    // The tests below fix the order, not the mask: mbNo | mbYes still gives "&Oui", then "&Non".
    QStringList texts;
    if (buttons & mbYes)
        texts.append(QStringLiteral("&Oui"));
    if (buttons & mbNo)
        texts.append(QStringLiteral("&Non"));
    if (buttons & mbOK)
        texts.append(QStringLiteral("OK"));
    return texts;
}

ModalResult MessageDlg(const QString &text, MsgDlgType type, MsgDlgButtons buttons,
                       MsgDlgBtn defaultButton)
{
    return Dialogs::instance().messageDlg(text, type, buttons, defaultButton);
}

ModalResult MessageDlgWithAction(const QString &text, MsgDlgType type, const QString &actionText)
{
    return Dialogs::instance().messageDlgWithAction(text, type, actionText);
}

void ShowMessage(const QString &text)
{
    Dialogs::instance().showMessage(text);
}

bool SelectDirectory(const QString &caption, const QString &root, QString &directory)
{
    return Dialogs::instance().selectDirectory(caption, root, directory);
}

bool SaveFileName(const QString &caption, QString &fileName)
{
    return Dialogs::instance().saveFileName(caption, fileName);
}

void MessageBeep()
{
    Dialogs::instance().messageBeep();
}
