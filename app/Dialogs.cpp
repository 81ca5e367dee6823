#include "app/Dialogs.h"

#include "app/RealDialogs.h"

namespace {

Dialogs *replacement = nullptr;

} // namespace

Dialogs &Dialogs::instance()
{
    if (replacement)
        return *replacement;
    static RealDialogs real;
    return real;
}

Dialogs *Dialogs::setInstance(Dialogs *dialogs)
{
    Dialogs *previous = replacement;
    replacement = dialogs;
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

void ShowMessage(const QString &text)
{
    Dialogs::instance().showMessage(text);
}

bool SelectDirectory(const QString &caption, const QString &root, QString &directory)
{
    return Dialogs::instance().selectDirectory(caption, root, directory);
}

void MessageBeep()
{
    Dialogs::instance().messageBeep();
}
