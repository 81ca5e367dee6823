#pragma once

#include "app/Dialogs.h"

#include <QMessageBox>

// A real modal message box, centred on the screen. In a box with Yes and No,
// Yes is the default unless defaultButton is mbNo, and Escape answers No;
// closing the box by its title bar answers Cancel, which is neither. A box
// with OK alone answers OK to Escape. actionText, when given, is a button
// before the others that answers mrAction.
ModalResult ShowMessageBox(const QString &caption, QMessageBox::Icon icon, const QString &text,
                           MsgDlgButtons buttons, MsgDlgBtn defaultButton = mbYes,
                           const QString &actionText = {});
