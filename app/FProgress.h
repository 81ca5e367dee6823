#pragma once

#include "purge/PurgeProgress.h"
#include "ui_FProgress.h"

#include <QDialog>

// The progress dialog of a purge run: a status line, PEtat, over a gauge,
// Gauge1. It is driven from outside and cannot be closed by the user.
class TProgressDlg : public QDialog, public Ui::TProgressDlg, public PurgeProgress {
public:
    explicit TProgressDlg(QWidget *parent = nullptr);
    ~TProgressDlg() override;

    // Runs each time the dialog is shown: brings it to the front.
    void FormShow();

    // The user has no way to close the dialog: Escape does nothing.
    void reject() override {}

    // What a purge run shows here.
    void setStatusText(const QString &text) override;
    void resetGauge() override;
    void raiseMaximum(int count) override;
    void stepProgress() override;
    void processMessages() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The single progress dialog of the program, from start-up to the end.
extern TProgressDlg *ProgressDlg;
