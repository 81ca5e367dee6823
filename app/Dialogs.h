#pragma once

#include <QString>
#include <QStringList>

class TOpenDialog;

// Kinds of message box; each has its own caption and icon.
enum MsgDlgType { mtError, mtInformation, mtConfirmation };

// Buttons of a message box, combined with |.
enum MsgDlgBtn : unsigned { mbYes = 0x1, mbNo = 0x2, mbOK = 0x4 };
using MsgDlgButtons = unsigned;

// The answer of a modal box. Cancel is what closing a box by its title bar
// gives; Action is the extra button of a box that offers one.
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7, mrAction = 100 };

// Every modal dialog of the program goes through the current Dialogs object:
// in use the real Qt dialogs, which main() installs, in tests a replacement
// that answers from a queue and records what was asked. The seam itself knows
// neither.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The installed implementation; asking with none installed is a programming error.
    static Dialogs &instance();
    // Installs dialogs (null for none) and returns the ones that were installed.
    static Dialogs *setInstance(Dialogs *dialogs);

    // A box of the given kind, captioned "Erreur", "Information" or "Confirmation".
    // defaultButton is the button that Enter presses in a box with Yes and No.
    virtual ModalResult messageDlg(const QString &text, MsgDlgType type, MsgDlgButtons buttons,
                                   MsgDlgBtn defaultButton) = 0;
    // A box of the given kind with OK and, before it, a button that does one
    // thing more (actionText, "Restaurer…"): mrAction when that one is chosen.
    // OK is the default and answers Escape.
    virtual ModalResult messageDlgWithAction(const QString &text, MsgDlgType type,
                                             const QString &actionText) = 0;
    // A plain box: the application title as caption, no icon, one "OK".
    virtual void showMessage(const QString &text) = 0;
    // The default error box for an error that no handler caught.
    virtual void showException(const QString &message) = 0;
    // The open dialog with the settings of dialog; on confirmation it fills
    // dialog's FileName and Files and returns true.
    virtual bool executeOpenDialog(TOpenDialog &dialog) = 0;
    // The folder browser: instruction text, root folder and starting folder
    // (both may be empty). On confirmation directory holds the chosen folder's
    // full path, without a trailing separator but for the root.
    virtual bool selectDirectory(const QString &caption, const QString &root,
                                 QString &directory) = 0;
    // The save dialog: caption, and the file proposed, replaced by the chosen
    // one on confirmation.
    virtual bool saveFileName(const QString &caption, QString &fileName) = 0;
    // The database login dialog; userName comes in prefilled. False when cancelled.
    virtual bool login(const QString &databaseName, QString &userName, QString &password) = 0;
    // The standard simple beep.
    virtual void messageBeep() = 0;
};

// The caption of a box of the given kind.
QString MessageBoxCaption(MsgDlgType type);
// The texts of the buttons, in the order the box shows them.
QStringList MessageBoxButtonTexts(MsgDlgButtons buttons);

// Shortcuts through the current Dialogs object, under the names the handlers use.
ModalResult MessageDlg(const QString &text, MsgDlgType type, MsgDlgButtons buttons,
                       MsgDlgBtn defaultButton = mbYes);
ModalResult MessageDlgWithAction(const QString &text, MsgDlgType type, const QString &actionText);
void ShowMessage(const QString &text);
bool SelectDirectory(const QString &caption, const QString &root, QString &directory);
bool SaveFileName(const QString &caption, QString &fileName);
void MessageBeep();
