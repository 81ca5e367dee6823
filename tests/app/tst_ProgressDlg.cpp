#include "app/FProgress.h"

#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <QtTest>
#include <limits>

class TestProgressDlg : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isCreatedHiddenWithItsDesignValues()
    {
        TProgressDlg dialog;
        QCOMPARE(ProgressDlg, &dialog);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Progression..."));
        QCOMPARE(dialog.size(), QSize(501, 53));
        QCOMPARE(dialog.minimumSize(), QSize(501, 53));
        QCOMPARE(dialog.maximumSize(), QSize(501, 53));
        QCOMPARE(dialog.PEtat->text(), QStringLiteral("Préparation de la table ..."));
        QCOMPARE(dialog.Panel1->geometry(), QRect(0, 0, 501, 53));
        QCOMPARE(dialog.PEtat->geometry(), QRect(1, 1, 499, 25));
        QCOMPARE(dialog.Gauge1->geometry(), QRect(1, 27, 499, 25));
        QCOMPARE(dialog.Gauge1->MinValue(), 0);
        QCOMPARE(dialog.Gauge1->MaxValue(), 100);
        QCOMPARE(dialog.Gauge1->Progress(), 70);
        QCOMPARE(dialog.Gauge1->ForeColor(), QColor(166, 202, 240));
        QCOMPARE(dialog.Gauge1->BackColor(), dialog.palette().color(QPalette::Button));
        QCOMPARE(dialog.font().pixelSize(), 11);
        QVERIFY(!dialog.testAttribute(Qt::WA_QuitOnClose));
    }

    void showsWhatAPurgeRunReports()
    {
        TProgressDlg dialog;
        PurgeProgress &progress = dialog;
        progress.setStatusText(QStringLiteral("Comptage des fichiers. Veuillez patienter... "));
        progress.resetGauge();
        QCOMPARE(dialog.Gauge1->Progress(), 0);
        QCOMPARE(dialog.Gauge1->MaxValue(), 0);
        progress.raiseMaximum(2);
        progress.raiseMaximum(1);
        QCOMPARE(dialog.Gauge1->MaxValue(), 3);
        progress.stepProgress();
        QCOMPARE(dialog.Gauge1->PercentDone(), 33);
        for (int i = 0; i < 4; ++i)
            progress.stepProgress();
        QCOMPARE(dialog.Gauge1->Progress(), 3);
        QCOMPARE(dialog.Gauge1->PercentDone(), 100);
        QCOMPARE(dialog.PEtat->text(),
                 QStringLiteral("Comptage des fichiers. Veuillez patienter... "));

        // A second run starts again from nothing.
        progress.resetGauge();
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
        QCOMPARE(dialog.cursor().shape(), Qt::WaitCursor);
        QCOMPARE(dialog.PEtat->cursor().shape(), Qt::WaitCursor);
        QCOMPARE(dialog.Gauge1->cursor().shape(), Qt::WaitCursor);
    }

    void isShownWithoutWaitingAndCentred()
    {
        TProgressDlg dialog;
        dialog.Gauge1->setProgress(0);
        dialog.Gauge1->setMaxValue(0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.isModal());
        QCOMPARE(dialog.Gauge1->PercentDone(), 0);
        const QRect screen = dialog.screen()->geometry();
        QVERIFY(qAbs(dialog.frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(dialog.frameGeometry().center().y() - screen.center().y()) <= 1);
        dialog.hide();
        QVERIFY(!dialog.isVisible());
    }

    void theUserCannotCloseIt()
    {
        TProgressDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());

        dialog.reject();
        QVERIFY(dialog.isVisible());

        // A close request of the window system (its close box, Alt+F4) is refused.
        QVERIFY(dialog.windowHandle());
        QVERIFY(!dialog.windowHandle()->close());
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.close());
        QVERIFY(dialog.isVisible());
    }
};

QTEST_MAIN(TestProgressDlg)
#include "tst_ProgressDlg.moc"
