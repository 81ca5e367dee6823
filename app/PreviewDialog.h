#pragma once

#include "purge/PurgeOptions.h"
#include "purge/PurgeProgress.h"
#include "purge/PurgeRun.h"
#include "purge/journal/JournalEntry.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>

class FileListModel;
class FilePreview;
class Query;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTableWidget;
class Table;
class TGauge;

// "Aperçu…": the dry run of the options page's choices and what it found,
// the files that would go in a list that sorts and filters, their totals per
// folder, and a preview of the selected file. The run touches nothing; its
// lines can be saved as the command line's report.
class PreviewDialog : public QDialog, public PurgeProgress {
public:
    PreviewDialog(const PurgeOptions &options, QWidget *parent = nullptr);
    ~PreviewDialog() override;

    // Runs the dry run, showing the files as they are found; returns when it
    // has ended or was stopped. Database errors are raised.
    void run(PurgeRequest request, Table &table, Query &query);

    // Asks the dry run to stop; once it has ended, closes the dialog.
    void BtAnnulerClick();
    // "Enregistrer la liste…": the report's CSV where the user says.
    void BtEnregistrerClick();

    bool running() const { return m_running; }
    const PurgeOutcome &outcome() const { return m_outcome; }
    FileListModel *fileList() const { return m_files; }
    QSortFilterProxyModel *sortedFileList() const { return m_sorted; }
    QTableView *FileView;
    QLineEdit *EFiltre;
    FilePreview *Preview;
    QTableWidget *TotalsView;
    QLabel *LNote;
    QLabel *LEtat;
    QLabel *LTotal;
    TGauge *Gauge;
    QPushButton *BtEnregistrer;
    QPushButton *BtAnnuler;

    // What a purge run shows here.
    void setStatusText(const QString &text) override;
    void resetGauge() override;
    void raiseMaximum(int count) override;
    void stepProgress() override;
    void processMessages() override;
    bool stopRequested() const override { return m_stopRequested; }
    void filesReported(const QList<JournalEntry> &entries) override;

protected:
    void reject() override;

private:
    void flushPending();
    void showTotals();
    void showSelected();

    PurgeOptions m_options;
    FileListModel *m_files;
    QSortFilterProxyModel *m_sorted;
    // Every line the report would get, in order.
    QList<JournalEntry> m_entries;
    QList<JournalEntry> m_pending;
    QStringList m_brakeFolders;
    PurgeOutcome m_outcome;
    bool m_running = false;
    bool m_stopRequested = false;
    QElapsedTimer m_sincePump;
};
