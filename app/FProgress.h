#pragma once

#include "purge/PurgeProgress.h"
#include "ui_FProgress.h"

#include <QDialog>
#include <QElapsedTimer>

// The progress dialog of a purge run: a status line, PEtat, over a gauge,
// Gauge1, and Annuler, which asks the run to stop. It is driven from outside
// and cannot be closed by the user. Its parent is the main window, above
// which it stays; it stays usable while the main window is disabled.
class TProgressDlg : public QDialog, public Ui::TProgressDlg, public PurgeProgress {
public:
    explicit TProgressDlg(QWidget *parent = nullptr);
    ~TProgressDlg() override;

    // Runs each time the dialog is shown: brings it to the front.
    void FormShow();
    // Asks whether to stop the run (No by default); on Yes the run is asked to stop.
    void BtAnnulerClick();

    // Hidden while it has the keyboard, it hands the keyboard back to its parent.
    void setVisible(bool visible) override;

    // Closing is refused: Escape means Annuler, which asks first.
    void reject() override {}

    // What a purge run shows here.
    void setStatusText(const QString &text) override;
    void enterPhase(PurgePhase phase) override;
    // The phase entered last.
    PurgePhase phase() const { return m_phase; }
    // Also withdraws a stop asked for during the previous run.
    void resetGauge() override;
    void raiseMaximum(int count) override;
    void stepProgress() override;
    void processMessages() override;
    bool stopRequested() const override { return m_stopRequested; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    static constexpr qint64 kPumpMilliseconds = 50;

    bool m_stopRequested = false;
    PurgePhase m_phase = PurgePhase::Counting;
    bool m_pumpDue = true;
    QElapsedTimer m_sincePump;
};

// The single progress dialog of the program, from start-up to the end.
extern TProgressDlg *ProgressDlg;
