/*
 * Checks the progress dialog from both of its sides: as the window a user sees and as the
 * PurgeProgress interface through which a purge run reports. The run resets the gauge, raises its
 * maximum and steps it, and reads back whether a stop was asked for; the user can only ask for
 * that stop, after a confirmation, and cannot close the window. Questions are answered by
 * TestDialogs from a queue filled before the key or click that brings them up. Each test makes its
 * own dialog.
 */
#include "TestDialogs.h"
#include "app/FProgress.h"

#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <QtTest>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Compared character by character, including the no-break spaces that French puts before "?" and
// ";".
const QString StopQuestion = u"Voulez-vous vraiment interrompre la purge\u00A0? Les fichiers déjà "
                             u"traités le restent\u00A0; le journal dit lesquels."_s;

} // namespace

class TestProgressDlg : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isCreatedHiddenWithItsDesignValues()
    {
        TProgressDlg dialog;
        // The constructor enters the new dialog in the global pointer.
        QCOMPARE(ProgressDlg, &dialog);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Progression..."));
        // The client area grows below the status and gauge for Annuler.
        QCOMPARE(dialog.size(), QSize(501, 90));
        // Equal minimum and maximum sizes keep the user from resizing the window.
        QCOMPARE(dialog.minimumSize(), QSize(501, 90));
        QCOMPARE(dialog.maximumSize(), QSize(501, 90));
        QCOMPARE(dialog.BtAnnuler->text(), u"Annuler"_s);
        // The panel ends at 53 and the button spans 59 to 84, inside the height of 90.
        QCOMPARE(dialog.BtAnnuler->geometry(), QRect(418, 59, 75, 25));
        QVERIFY(dialog.BtAnnuler->isEnabled());
        QVERIFY(!dialog.stopRequested());
        QCOMPARE(dialog.PEtat->text(), QStringLiteral("Préparation de la table ..."));
        QCOMPARE(dialog.Panel1->geometry(), QRect(0, 0, 501, 53));
        QCOMPARE(dialog.PEtat->geometry(), QRect(1, 1, 499, 25));
        QCOMPARE(dialog.Gauge1->geometry(), QRect(1, 27, 499, 25));
        QCOMPARE(dialog.Gauge1->MinValue(), 0);
        QCOMPARE(dialog.Gauge1->MaxValue(), 100);
        // A design value only: a run clears it with resetGauge() before counting.
        QCOMPARE(dialog.Gauge1->Progress(), 70);
        QCOMPARE(dialog.Gauge1->ForeColor(), QColor(166, 202, 240));
        QCOMPARE(dialog.Gauge1->BackColor(), dialog.palette().color(QPalette::Button));
        QCOMPARE(dialog.font().pixelSize(), 11);
        // Closing this dialog must not count as closing the last window, which would end the
        // program.
        QVERIFY(!dialog.testAttribute(Qt::WA_QuitOnClose));
    }

    void showsWhatAPurgeRunReports()
    {
        TProgressDlg dialog;
        // Calls go through the interface, as they do from a purge run, and the effect is read on
        // the widgets.
        PurgeProgress &progress = dialog;
        progress.setStatusText(QStringLiteral("Comptage des fichiers. Veuillez patienter... "));
        progress.resetGauge();
        QCOMPARE(dialog.Gauge1->Progress(), 0);
        QCOMPARE(dialog.Gauge1->MaxValue(), 0);
        // Each call adds to the maximum instead of replacing it: 0 + 2 + 1 = 3.
        progress.raiseMaximum(2);
        progress.raiseMaximum(1);
        QCOMPARE(dialog.Gauge1->MaxValue(), 3);
        progress.stepProgress();
        QCOMPARE(dialog.Gauge1->PercentDone(), 33);
        // With the step already made this is five steps for a maximum of 3: progress stops at 3,
        // and the percentage at 100.
        for (int i = 0; i < 4; ++i)
            progress.stepProgress();
        QCOMPARE(dialog.Gauge1->Progress(), 3);
        QCOMPARE(dialog.Gauge1->PercentDone(), 100);
        QCOMPARE(dialog.PEtat->text(),
                 QStringLiteral("Comptage des fichiers. Veuillez patienter... "));

        // A second run starts again from nothing.
        progress.resetGauge();
        // The sum stays at the largest int when 5 more are added; an overflow would turn it
        // negative.
        progress.raiseMaximum(std::numeric_limits<int>::max());
        progress.raiseMaximum(5);
        QCOMPARE(dialog.Gauge1->MaxValue(), std::numeric_limits<int>::max());
        QCOMPARE(dialog.Gauge1->PercentDone(), 0);
        progress.processMessages();
    }

    void hasNoCloseBoxAndABusyCursor()
    {
        TProgressDlg dialog;
        const Qt::WindowFlags flags = dialog.windowFlags();
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowSystemMenuHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        // The dialog and its displays show a wait cursor, but the button keeps the arrow because
        // it can be clicked during the run.
        QCOMPARE(dialog.cursor().shape(), Qt::WaitCursor);
        QCOMPARE(dialog.PEtat->cursor().shape(), Qt::WaitCursor);
        QCOMPARE(dialog.Gauge1->cursor().shape(), Qt::WaitCursor);
        QCOMPARE(dialog.BtAnnuler->cursor().shape(), Qt::ArrowCursor);
    }

    void isShownWithoutWaitingAndCentred()
    {
        TProgressDlg dialog;
        dialog.Gauge1->setProgress(0);
        // With a maximum of 0 the percentage has no divisor; the gauge must then give 0.
        dialog.Gauge1->setMaxValue(0);
        dialog.show();
        // The position is read only after the window system has shown the window, when its frame
        // is known.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.isModal());
        QCOMPARE(dialog.Gauge1->PercentDone(), 0);
        const QRect screen = dialog.screen()->geometry();
        // One pixel of tolerance, as centres are whole numbers and an even and an odd width cannot
        // share one exactly.
        QVERIFY(qAbs(dialog.frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(dialog.frameGeometry().center().y() - screen.center().y()) <= 1);
        dialog.hide();
        QVERIFY(!dialog.isVisible());
    }

    void theUserCannotCloseIt()
    {
        // Declared before the dialog, so it is in place for every question and outlives the window
        // that asks.
        TestDialogs dialogs;
        TProgressDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // Escape is Annuler, which asks; No keeps the run going.
        dialogs.messageAnswers.append(mrNo);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialogs.kinds(), QStringList{u"MessageDlg"_s});
        QVERIFY(!dialog.stopRequested());

        // Called directly, reject() must neither hide the window nor ask a question.
        dialog.reject();
        QVERIFY(dialog.isVisible());

        // A close request of the window system (its close box, Alt+F4) is refused.
        QVERIFY(dialog.windowHandle());
        // The native window exists only once the dialog has been shown. close() returns false when
        // the request is refused.
        QVERIFY(!dialog.windowHandle()->close());
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.close());
        QVERIFY(dialog.isVisible());
        // Still the one question from Escape: the refused closings asked nothing.
        QCOMPARE(dialogs.shown.size(), 1);
    }

    // Annuler asks first, No being the default; only Yes asks the run to stop.
    void annulerAsksBeforeStopping_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("stops");
        // Two ways of asking times three answers make six rows.
        for (bool byEscape : {false, true}) {
            const char *how = byEscape ? "Escape" : "click";
            QTest::addRow("%s, yes", how) << byEscape << int(mrYes) << true;
            QTest::addRow("%s, no", how) << byEscape << int(mrNo) << false;
            // Closing the question without choosing gives mrCancel, which must count as No.
            QTest::addRow("%s, close box", how) << byEscape << int(mrCancel) << false;
        }
    }

    void annulerAsksBeforeStopping()
    {
        QFETCH(bool, byEscape);
        QFETCH(int, answer);
        QFETCH(bool, stops);
        TestDialogs dialogs;
        TProgressDlg dialog;
        PurgeProgress &progress = dialog;
        progress.resetGauge();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        dialogs.messageAnswers.append(ModalResult(answer));
        if (byEscape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog.BtAnnuler, Qt::LeftButton);
        QCOMPARE(dialogs.shown.size(), 1);
        const TestDialogs::Shown &box = dialogs.shown.first();
        QCOMPARE(box.caption, u"Confirmation"_s);
        QCOMPARE(box.text, StopQuestion);
        // The extra parentheses keep the macro from taking the comma inside the braces as the end
        // of its argument.
        QCOMPARE(box.buttons, (QStringList{u"&Oui"_s, u"&Non"_s}));
        QCOMPARE(box.defaultButton, u"&Non"_s);
        QCOMPARE(progress.stopRequested(), stops);
        QVERIFY(dialog.isVisible());

        // Once asked, the stop is on its way: Annuler asks nothing more.
        QCOMPARE(dialog.BtAnnuler->isEnabled(), !stops);
        if (stops) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
            // Calls the handler directly, past the disabled button, so the handler itself must
            // ignore a second request.
            dialog.BtAnnulerClick();
            QCOMPARE(dialogs.shown.size(), 1);
        }

        // The next run starts without it.
        progress.resetGauge();
        // resetGauge() withdraws the request and enables the button again, so one dialog can serve
        // several runs.
        QVERIFY(!progress.stopRequested());
        QVERIFY(dialog.BtAnnuler->isEnabled());
    }

    // A dialog whose gauge back colour follows the palette's button face.
    void gaugeFollowsThePalette()
    {
        TProgressDlg dialog;
        // A copy with only the button colour changed: the back colour must follow it, while the
        // bar's own colour stays as designed.
        QPalette dark = dialog.palette();
        dark.setColor(QPalette::Button, QColor(41, 44, 48));
        dialog.setPalette(dark);
        QCOMPARE(dialog.Gauge1->BackColor(), QColor(41, 44, 48));
        QCOMPARE(dialog.Gauge1->ForeColor(), QColor(166, 202, 240));
    }
};

QTEST_MAIN(TestProgressDlg)
#include "tst_ProgressDlg.moc"
