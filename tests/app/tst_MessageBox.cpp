/*
 * Drives real modal message boxes through RealDialogs and ShowMessageBox and checks both what they
 * show and which ModalResult they return. The call that opens a box blocks until the box is
 * answered, so a test first schedules a callback with WhenBoxIsOpen and then makes the call. The
 * callback runs inside the box's own event loop, copies the visible state into a SeenBox and
 * presses a key, clicks a button or closes the window. That ends the blocking call, after which
 * the test compares the answer and the copied state.
 */
#include "app/Application.h"
#include "app/ApplicationTitle.h"
#include "app/MessageBox.h"
#include "app/RealDialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <functional>

namespace {

// What the box showed, read while it was open.
struct SeenBox {
    QString caption;
    QString text;
    QStringList buttons;
    QString defaultButton;
    // NoIcon is also a value that a test expects, so by itself it doesn't prove that a box was
    // read.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool modal = false;
    // Set once a box has been found, which tells a box with empty fields from no box at all.
    bool seen = false;
};

// Once the box is up, reads it and then acts on it.
void WhenBoxIsOpen(SeenBox &seen, std::function<void(QMessageBox *)> act)
{
    // The timer can't fire before an event loop runs, so this must be called before the blocking
    // dialog call. The record is captured by reference and must outlive the callback, which is why
    // the tests keep it as a local beside that call.
    QTimer::singleShot(0, [&seen, act] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            // The event loop may turn before the box is the active modal widget; in that case the
            // whole attempt is repeated 10 ms later.
            QTimer::singleShot(10, [&seen, act] { WhenBoxIsOpen(seen, act); });
            return;
        }
        seen.seen = true;
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.modal = box->isModal();
        for (QAbstractButton *button : box->buttons()) {
            seen.buttons.append(button->text());
        }
        // With no default button the string stays empty.
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text();
        // Comes last because the action normally closes the box, and its state has to be read
        // while it is still open.
        act(box);
    });
}

void Press(QMessageBox *box, Qt::Key key)
{
    // The key goes to the box and not to a particular button, so the dialog itself decides which
    // button Enter or Escape stands for.
    QTest::keyClick(box, key);
}

} // namespace

// QtTest runs each private slot as a test, except that a slot ending in _data supplies rows to the
// test of the same name, which then runs once per row.
class TestMessageBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void confirmationAnswers_data()
    {
        // The number selects a case in the switch of confirmationAnswers. Results are cast to int
        // because the column type has to match the type given to QFETCH.
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("expected");
        QTest::newRow("Enter answers Yes") << 0 << int(mrYes);
        QTest::newRow("Escape answers No") << 1 << int(mrNo);
        QTest::newRow("close box answers Cancel") << 2 << int(mrCancel);
        QTest::newRow("click on No") << 3 << int(mrNo);
    }

    void confirmationAnswers()
    {
        QFETCH(int, action);
        QFETCH(int, expected);
        SeenBox seen;
        WhenBoxIsOpen(seen, [action](QMessageBox *box) {
            switch (action) {
            case 0:
                Press(box, Qt::Key_Return);
                break;
            case 1:
                Press(box, Qt::Key_Escape);
                break;
            case 2:
                // As the window system's close box does it.
                box->windowHandle()->close();
                break;
            default:
                for (QAbstractButton *button : box->buttons()) {
                    // Button texts include the mnemonic ampersand, so the comparison needs it too.
                    if (button->text() == QStringLiteral("&Non"))
                        QTest::mouseClick(button, Qt::LeftButton);
                }
            }
        });
        RealDialogs dialogs;
        const ModalResult answer = dialogs.messageDlg(
            QStringLiteral("Voulez-vous fermer le programme ?"), mtConfirmation, mbYes | mbNo);
        // Checked first, so that a call that returned without showing a box fails here and not on
        // an empty caption.
        QVERIFY(seen.seen);
        QCOMPARE(int(answer), expected);
        QCOMPARE(seen.caption, QStringLiteral("Confirmation"));
        QCOMPARE(seen.text, QStringLiteral("Voulez-vous fermer le programme ?"));
        QCOMPARE(seen.icon, QMessageBox::Question);
        QVERIFY(seen.modal);
        // The order counts here: Yes comes before No.
        QCOMPARE(seen.buttons, QStringList({QStringLiteral("&Oui"), QStringLiteral("&Non")}));
        QCOMPARE(seen.defaultButton, QStringLiteral("&Oui"));
    }

    void noAsDefaultButton_data()
    {
        QTest::addColumn<bool>("escape");
        // Both rows expect mrNo by different routes: Enter through the default button, Escape
        // through the box's escape handling.
        QTest::newRow("Enter answers No") << false;
        QTest::newRow("Escape answers No") << true;
    }

    // A question whose safe answer is No makes No the button that Enter presses.
    void noAsDefaultButton()
    {
        QFETCH(bool, escape);
        SeenBox seen;
        WhenBoxIsOpen(seen, [escape](QMessageBox *box) {
            Press(box, escape ? Qt::Key_Escape : Qt::Key_Return);
        });
        RealDialogs dialogs;
        const ModalResult answer = dialogs.messageDlg(QStringLiteral("Tout supprimer ?"),
                                                      mtConfirmation, mbYes | mbNo, mbNo);
        QVERIFY(seen.seen);
        QCOMPARE(answer, mrNo);
        QCOMPARE(seen.buttons, QStringList({QStringLiteral("&Oui"), QStringLiteral("&Non")}));
        QCOMPARE(seen.defaultButton, QStringLiteral("&Non"));
        QCOMPARE(seen.icon, QMessageBox::Question);
    }

    void kindsHaveTheirCaptionsAndIcons_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::newRow("error") << int(mtError) << QStringLiteral("Erreur")
                               << int(QMessageBox::Critical);
        QTest::newRow("information")
            << int(mtInformation) << QStringLiteral("Information") << int(QMessageBox::Information);
        QTest::newRow("confirmation")
            << int(mtConfirmation) << QStringLiteral("Confirmation") << int(QMessageBox::Question);
    }

    void kindsHaveTheirCaptionsAndIcons()
    {
        QFETCH(int, type);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        SeenBox seen;
        WhenBoxIsOpen(seen, [](QMessageBox *box) { Press(box, Qt::Key_Return); });
        RealDialogs dialogs;
        // The tags test that markup reaches the box unchanged. text() returns the string as it was
        // set, so this says nothing about how it is drawn.
        const ModalResult answer =
            dialogs.messageDlg(QStringLiteral("Texte <b>brut</b>"), MsgDlgType(type), mbOK);
        QCOMPARE(answer, mrOk);
        QCOMPARE(seen.caption, caption);
        QCOMPARE(int(seen.icon), icon);
        QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(seen.text, QStringLiteral("Texte <b>brut</b>"));
    }

    // A box that offers one thing more beside OK: OK stays the default and
    // answers Escape; the extra button answers Action.
    void actionBeside_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("expected");
        QTest::newRow("Enter answers OK") << 0 << int(mrOk);
        QTest::newRow("Escape answers OK") << 1 << int(mrOk);
        QTest::newRow("click on the action") << 2 << int(mrAction);
    }

    void actionBeside()
    {
        QFETCH(int, action);
        QFETCH(int, expected);
        SeenBox seen;
        WhenBoxIsOpen(seen, [action](QMessageBox *box) {
            // Actions 0 and 1 are the keys Enter and Escape; 2 falls through to the click on the
            // extra button.
            if (action < 2) {
                Press(box, action == 0 ? Qt::Key_Return : Qt::Key_Escape);
                return;
            }
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == QStringLiteral("Restaurer…"))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        RealDialogs dialogs;
        const ModalResult answer =
            dialogs.messageDlgWithAction(QStringLiteral("Le programme a déplacé 3 fichiers."),
                                         mtInformation, QStringLiteral("Restaurer…"));
        QVERIFY(seen.seen);
        QCOMPARE(int(answer), expected);
        QCOMPARE(seen.caption, QStringLiteral("Information"));
        QCOMPARE(seen.icon, QMessageBox::Information);
        QVERIFY(seen.modal);
        // Sorting leaves the position of the two buttons out of the test; "OK" sorts before
        // "Restaurer…".
        seen.buttons.sort();
        QCOMPARE(seen.buttons, QStringList({QStringLiteral("OK"), QStringLiteral("Restaurer…")}));
        QCOMPARE(seen.defaultButton, QStringLiteral("OK"));
    }

    // Calls ShowMessageBox directly, with its own caption and icon. The same single-button box
    // gives mrOk for Escape but mrCancel when its window is closed, so callers can tell the two
    // apart.
    void okBoxAnswersOkToEscapeAndCancelToItsCloseBox()
    {
        SeenBox seen;
        WhenBoxIsOpen(seen, [](QMessageBox *box) { Press(box, Qt::Key_Escape); });
        QCOMPARE(ShowMessageBox(QStringLiteral("Erreur"), QMessageBox::Critical,
                                QStringLiteral("x"), mbOK),
                 mrOk);
        SeenBox closed;
        WhenBoxIsOpen(closed, [](QMessageBox *box) { box->windowHandle()->close(); });
        QCOMPARE(ShowMessageBox(QStringLiteral("Erreur"), QMessageBox::Critical,
                                QStringLiteral("x"), mbOK),
                 mrCancel);
    }

    void plainBoxHasTheApplicationTitleAndNoIcon()
    {
        SeenBox seen;
        WhenBoxIsOpen(seen, [](QMessageBox *box) { Press(box, Qt::Key_Return); });
        RealDialogs dialogs;
        // The message begins with "Erreur", yet the box is expected to have no icon: the wording
        // doesn't affect its kind.
        dialogs.showMessage(QStringLiteral("Erreur : connexion refusée"));
        QCOMPARE(seen.caption, QStringLiteral("Purge des données des bases Ostrivanel"));
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
        QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(seen.text, QStringLiteral("Erreur : connexion refusée"));
    }

    // Unlike an mtError box, which is captioned "Erreur", this one carries the application title
    // together with the same Critical icon.
    void defaultErrorBoxHasTheApplicationTitleAndTheErrorIcon()
    {
        SeenBox seen;
        WhenBoxIsOpen(seen, [](QMessageBox *box) { Press(box, Qt::Key_Return); });
        RealDialogs dialogs;
        dialogs.showException(QStringLiteral("Table introuvable"));
        QCOMPARE(seen.caption, QStringLiteral("Purge des données des bases Ostrivanel"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(seen.text, QStringLiteral("Table introuvable"));
    }
};

// Supplies a main that creates the QApplication the widgets need. The moc include follows because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMessageBox)
#include "tst_MessageBox.moc"
