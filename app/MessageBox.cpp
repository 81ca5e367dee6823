/*
 * Shows one modal box and turns the way it was closed into a ModalResult. Buttons are added in the
 * order action, Yes, No, OK, and the box then blocks in exec. The answer is found by comparing the
 * clicked button with the pointers kept for each, after a close by the title bar has been ruled
 * out.
 */
#include "app/MessageBox.h"

#include <QCloseEvent>
#include <QPushButton>

namespace {

// A message box that tells a close by its title bar from the escape button:
// QMessageBox itself reports the former as the latter.
class TitledMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    bool closedByTitleBar() const { return m_closedByTitleBar; }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        m_closedByTitleBar = true;
        QMessageBox::closeEvent(event);
    }

private:
    bool m_closedByTitleBar = false;
};

} // namespace

ModalResult ShowMessageBox(const QString &caption, QMessageBox::Icon icon, const QString &text,
                           MsgDlgButtons buttons, MsgDlgBtn defaultButton,
                           const QString &actionText)
{
    TitledMessageBox box;
    box.setWindowTitle(caption);
    box.setIcon(icon);
    // Plain text keeps a < or & in the message from being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);

    const QStringList texts = MessageBoxButtonTexts(buttons);
    QPushButton *yes = nullptr;
    QPushButton *no = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *action = nullptr;
    if (!actionText.isEmpty())
        action = box.addButton(actionText, QMessageBox::ActionRole);
    // Moves on only when a button is added, so texts must hold one entry for each requested button
    // in this order: Yes and No take 0 and 1, OK alone takes 0.
    int next = 0;
    if (buttons & mbYes)
        yes = box.addButton(texts.at(next++), QMessageBox::YesRole);
    if (buttons & mbNo)
        no = box.addButton(texts.at(next++), QMessageBox::NoRole);
    if (buttons & mbOK)
        ok = box.addButton(texts.at(next++), QMessageBox::AcceptRole);

    if (yes) {
        box.setDefaultButton(no && defaultButton == mbNo ? no : yes);
        box.setEscapeButton(no ? no : yes);
    } else if (ok) {
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
    }

    box.exec();

    if (box.closedByTitleBar())
        return mrCancel;
    const auto *clicked = box.clickedButton();
    // The second test keeps a null clicked button from matching a button that was not added.
    if (clicked == yes && yes)
        return mrYes;
    if (clicked == no && no)
        return mrNo;
    if (clicked == ok && ok)
        return mrOk;
    if (clicked == action && action)
        return mrAction;
    return mrCancel;
}
