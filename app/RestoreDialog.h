#pragma once

#include "app/JournalList.h"
#include "purge/restore/JournalRestore.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TGauge;

// "Restaurer une purge…": the purge journals found (the journal folder, and
// the roots of backup folders the user browses to), what a restore of the
// selected one would put back and what it would refuse, then the restore
// itself with its progress, Annuler, and the command line's figures.
class RestoreDialog : public QDialog {
public:
    // journalFolder: where the purges' journals are; may be empty.
    explicit RestoreDialog(const QByteArray &journalFolder, QWidget *parent = nullptr);

    // Lists the journals of the folders searched so far and shows the first.
    void refresh();
    // Adds a backup folder's journals, as "Parcourir…" does.
    void addFolder(const QByteArray &folder);
    // Shows what a restore of the journal at row would do.
    void showJournal(int row);
    // Selects and shows the journal at path, looking in its own folder too
    // (a backup folder's copy); false when it is not found.
    bool selectJournal(const QByteArray &path);

    void BtParcourirClick();
    // Restores the selected journal.
    void BtRestaurerClick();
    // Asks the restore to stop, or closes the dialog.
    void BtAnnulerClick();

    const QList<JournalSummary> &journals() const { return m_journals; }
    bool running() const { return m_running; }
    const RestoreTotals &totals() const { return m_totals; }
    bool stopped() const { return m_stopped; }
    // The lines StepsView shows, with their non-breaking spaces.
    const QStringList &stepLines() const { return m_stepLines; }

    QTableWidget *JournalView;
    QPlainTextEdit *StepsView;
    QLabel *LTotaux;
    TGauge *Gauge;
    QPushButton *BtParcourir;
    QPushButton *BtRestaurer;
    QPushButton *BtAnnuler;

protected:
    void reject() override;

private:
    void pump();
    QByteArray selectedPath() const;

    void showLines(const QStringList &lines);

    QList<QByteArray> m_folders;
    QStringList m_stepLines;
    QList<JournalSummary> m_journals;
    RestoreTotals m_totals;
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_stopped = false;
    QElapsedTimer m_sincePump;
};
