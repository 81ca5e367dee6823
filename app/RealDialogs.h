/*
 * Declares the Dialogs implementation that opens real windows, so that callers such as TOpenDialog
 * need only know the interface.
 */
#pragma once

#include "app/Dialogs.h"

// The dialogs as the user sees them: Qt's own, with the program's French texts.
class RealDialogs : public Dialogs {
public:
    ModalResult messageDlg(const QString &text, MsgDlgType type, MsgDlgButtons buttons,
                           MsgDlgBtn defaultButton = mbYes) override;
    ModalResult messageDlgWithAction(const QString &text, MsgDlgType type,
                                     const QString &actionText) override;
    void showMessage(const QString &text) override;
    void showException(const QString &message) override;
    // Carries the settings in and the choice out; on false it is unchanged.
    bool executeOpenDialog(TOpenDialog &dialog) override;
    // directory is the proposed start and, on true, the chosen folder.
    bool selectDirectory(const QString &caption, const QString &root, QString &directory) override;
    // fileName is read as the proposal and replaced only on true.
    bool saveFileName(const QString &caption, QString &fileName) override;
    bool login(const QString &databaseName, QString &userName, QString &password) override;
    void messageBeep() override;
};
