/*
 * Lists the journals of past purges, shows what restoring the selected one would do, and puts its
 * files back on request. refresh fills the table from m_folders, and showJournal passes the
 * selected journal through RestoreFromJournal as a trial, without a writer. BtRestaurerClick reads
 * the journal again and calls the same function for real, slice by slice, with a new journal to
 * record it. Both work on the window's own thread and call pump to keep it responsive, and
 * m_running keeps other handlers from disturbing a real restore.
 */
#include "app/RestoreDialog.h"

#include "app/Application.h"
#include "app/Dialogs.h"
#include "app/Gauge.h"
#include "common/Exception.h"
#include "common/FileSystem.h"
#include "common/FrenchText.h"
#include "common/PathText.h"
#include "purge/OutcomeText.h"
#include "purge/journal/JournalLocation.h"
#include "purge/journal/JournalReader.h"
#include "purge/journal/JournalWriter.h"
#include "purge/restore/RestoreReason.h"
#include "purge/restore/RestoreScope.h"
#include "purge/restore/RestoreStepText.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

namespace {

// Steps can follow each other quickly, so pump lets events in only once this much time has passed.
constexpr qint64 PumpMilliseconds = 50;
// Files restored between two looks at Annuler.
constexpr int FilesPerSlice = 200;

// The journal cut into slices that each hold every line of their files, so
// that a file's announced move and its outcome are settled together.
QList<JournalContent> Slices(const JournalContent &content)
{
    QList<JournalContent> slices;
    // Holds indexes and not pointers, as the slices can move in memory when the list grows.
    QHash<QByteArray, qsizetype> sliceOf;
    int filesInLast = 0;
    for (qsizetype i = 0; i < content.entries.size(); ++i) {
        const JournalEntry &entry = content.entries.at(i);
        auto found = sliceOf.constFind(entry.source);
        qsizetype slice;
        if (found != sliceOf.cend()) {
            slice = *found;
        } else {
            // The limit counts files, not lines: the 201st file opens a second slice, while a
            // later line about the third file still joins the first slice.
            if (slices.isEmpty() || filesInLast >= FilesPerSlice) {
                slices.append(JournalContent());
                filesInLast = 0;
            }
            slice = slices.size() - 1;
            sliceOf.insert(entry.source, slice);
            ++filesInLast;
        }
        slices[slice].entries.append(entry);
        // lines runs parallel to entries. value gives a default when the source list is shorter,
        // so both lists of a slice keep the same length.
        slices[slice].lines.append(content.lines.value(i));
    }
    // A journal without entries still gives one slice, which the next step needs to hold the
    // unreadable lines.
    if (slices.isEmpty())
        slices.append(JournalContent());
    // Put in the first slice alone, so that summing the totals of the slices counts these lines
    // once.
    slices.first().unreadableLines = content.unreadableLines;
    return slices;
}

QString UnreadableLineText(int line)
{
    return QStringLiteral("Ligne %1 ignorée\u00A0: ").arg(line) + RestoreReason::UnreadableLine;
}

} // namespace

// Builds the window only; the table stays empty until refresh is called.
RestoreDialog::RestoreDialog(const QByteArray &journalFolder, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RestoreDialog"));
    setWindowTitle(QStringLiteral("Restaurer une purge"));
    setWindowModality(Qt::ApplicationModal);
    resize(900, 600);
    // An unknown journal location comes as an empty path and is left out; the user can still add a
    // backup folder by hand.
    if (!journalFolder.isEmpty())
        m_folders.append(journalFolder);

    auto *heading = new QLabel(QStringLiteral("Purges dont les fichiers ont été déplacés vers un "
                                              "dossier de sauvegarde\u00A0:"),
                               this);
    JournalView = new QTableWidget(0, 5, this);
    JournalView->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Base"),
                                            QStringLiteral("Fichiers"), QStringLiteral("Taille"),
                                            QStringLiteral("Journal")});
    JournalView->setAccessibleName(QStringLiteral("Journaux de purge"));
    JournalView->setSelectionBehavior(QAbstractItemView::SelectRows);
    JournalView->setSelectionMode(QAbstractItemView::SingleSelection);
    JournalView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    JournalView->verticalHeader()->hide();
    JournalView->horizontalHeader()->setStretchLastSection(true);
    JournalView->setColumnWidth(0, 130);
    JournalView->setColumnWidth(1, 220);
    JournalView->setColumnWidth(2, 70);
    JournalView->setColumnWidth(3, 80);
    JournalView->setMaximumHeight(180);
    // A change of row during a restore would replace the steps and totals on display, hence the
    // test of m_running.
    connect(JournalView, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_running)
            RunHandler([this, row] { showJournal(row); });
    });

    BtParcourir = new QPushButton(QStringLiteral("&Parcourir un dossier de sauvegarde…"), this);
    BtParcourir->setAutoDefault(false);
    connect(BtParcourir, &QPushButton::clicked, this,
            [this] { RunHandler([this] { BtParcourirClick(); }); });

    StepsView = new QPlainTextEdit(this);
    StepsView->setReadOnly(true);
    StepsView->setLineWrapMode(QPlainTextEdit::NoWrap);
    StepsView->setAccessibleName(QStringLiteral("Ce que fait la restauration"));
    LTotaux = new QLabel(this);
    LTotaux->setWordWrap(true);
    LTotaux->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Gauge = new TGauge(this);
    Gauge->setFixedHeight(20);
    Gauge->setMaxValue(0);
    Gauge->setForeColor(QColor(166, 202, 240));
    Gauge->setBackColor(palette().color(QPalette::Button));
    Gauge->setAccessibleName(QStringLiteral("Avancement de la restauration"));
    // Shown only while files are really being put back; the trial of showJournal does without it.
    Gauge->hide();

    BtRestaurer = new QPushButton(QStringLiteral("&Restaurer"), this);
    // Switched on by showJournal once its trial has found a file to put back.
    BtRestaurer->setEnabled(false);
    BtRestaurer->setAutoDefault(false);
    BtAnnuler = new QPushButton(QStringLiteral("&Fermer"), this);
    BtAnnuler->setAutoDefault(false);
    connect(BtRestaurer, &QPushButton::clicked, this,
            [this] { RunHandler([this] { BtRestaurerClick(); }); });
    connect(BtAnnuler, &QPushButton::clicked, this,
            [this] { RunHandler([this] { BtAnnulerClick(); }); });

    auto *top = new QHBoxLayout;
    top->addWidget(heading, 1);
    top->addWidget(BtParcourir);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(LTotaux, 1);
    buttons->addWidget(BtRestaurer);
    buttons->addWidget(BtAnnuler);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(JournalView);
    layout->addWidget(StepsView, 1);
    layout->addWidget(Gauge);
    layout->addLayout(buttons);
}

void RestoreDialog::refresh()
{
    // Row n of the table stands for entry n of this list. selectedPath and showJournal rely on
    // that, so the table must not be sorted on its own.
    m_journals = FindJournals(m_folders);
    // Without this, filling the rows could change the current cell and start showJournal on a
    // table that is only half built.
    JournalView->blockSignals(true);
    JournalView->setRowCount(int(m_journals.size()));
    const QLocale french(QLocale::French);
    for (int row = 0; row < m_journals.size(); ++row) {
        const JournalSummary &journal = m_journals.at(row);
        auto *date = new QTableWidgetItem(
            journal.date.isValid()
                ? french.toString(journal.date, QStringLiteral("dd/MM/yyyy HH:mm"))
                : QString());
        auto *files = new QTableWidgetItem(NumberText(journal.files));
        auto *bytes = new QTableWidgetItem(SizeText(journal.bytes));
        files->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bytes->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        JournalView->setItem(row, 0, date);
        JournalView->setItem(row, 1, new QTableWidgetItem(journal.base));
        JournalView->setItem(row, 2, files);
        JournalView->setItem(row, 3, bytes);
        JournalView->setItem(row, 4, new QTableWidgetItem(PathText(journal.path)));
    }
    JournalView->blockSignals(false);
    if (m_journals.isEmpty()) {
        showLines({});
        LTotaux->setText(QStringLiteral("Aucun journal de purge n'a été trouvé. Un journal est "
                                        "aussi enregistré à la racine de chaque dossier de "
                                        "sauvegarde\u00A0: «\u00A0Parcourir…\u00A0» le trouve."));
        BtRestaurer->setEnabled(false);
        return;
    }
    // setCurrentCell sends no signal when this cell was already the current one, so showJournal is
    // also called directly to show the journal now in the first row.
    JournalView->setCurrentCell(0, 0);
    showJournal(0);
}

void RestoreDialog::addFolder(const QByteArray &folder)
{
    // A known folder is not added twice, but the search is still repeated, so journals written
    // since then can appear.
    if (!m_folders.contains(folder))
        m_folders.append(folder);
    refresh();
}

bool RestoreDialog::selectJournal(const QByteArray &path)
{
    // Searches m_journals anew at each call, because addFolder replaces that list between the two
    // calls.
    const auto rowOf = [&] {
        for (int row = 0; row < m_journals.size(); ++row) {
            if (m_journals.at(row).path == path)
                return row;
        }
        return -1;
    };
    int row = rowOf();
    // A journal outside the known folders brings its own folder into the search, once. If it is
    // still not found, the folder stays in the list, the row chosen by refresh stays selected and
    // the result is false.
    if (row < 0) {
        addFolder(ExtractFilePath(path));
        row = rowOf();
    }
    if (row < 0)
        return false;
    JournalView->setCurrentCell(row, 0);
    showJournal(row);
    return true;
}

void RestoreDialog::BtParcourirClick()
{
    QString folder;
    if (!SelectDirectory(QStringLiteral("Dossier de sauvegarde d'une purge"), QString(), folder))
        return;
    // Folders are kept as the file system's bytes, so the chosen text is encoded first.
    addFolder(QFile::encodeName(folder));
}

// Gives an empty path when no row is current, where currentRow is -1; BtRestaurerClick then does
// nothing.
QByteArray RestoreDialog::selectedPath() const
{
    const int row = JournalView->currentRow();
    return row >= 0 && row < m_journals.size() ? m_journals.at(row).path : QByteArray();
}

void RestoreDialog::showJournal(int row)
{
    // Cleared and switched off before anything can fail, so that an early return or an error
    // leaves no steps of another journal and no active button.
    showLines({});
    BtRestaurer->setEnabled(false);
    if (row < 0 || row >= m_journals.size())
        return;
    const QByteArray path = m_journals.at(row).path;
    QStringList lines;
    RestoreTotals totals;
    try {
        const JournalContent content = ReadJournalToRestore(path);
        for (const int unreadable : content.unreadableLines)
            lines.append(UnreadableLineText(unreadable));
        const RestoreScope scope = FindRestoreScope(content.entries);
        // Without a base neither folder is listed; a base whose backup folder is missing is shown
        // with "introuvable".
        if (!scope.baseFolder.isEmpty()) {
            lines.append(FrenchLabel(QStringLiteral("Base"), PathText(scope.baseFolder)));
            lines.append(FrenchLabel(QStringLiteral("Dossier de sauvegarde"),
                                     scope.backupFolder.isEmpty() ? QStringLiteral("introuvable")
                                                                  : PathText(scope.backupFolder)));
        }
        // pump reads this timer, so it must be started before the first step is reported.
        m_sincePump.start();
        // The trial: true and a null writer here, against false and a real writer in
        // BtRestaurerClick. The totals tell what a restore would do.
        totals = RestoreFromJournal(content, scope, true, nullptr, [&](const RestoreStep &step) {
            const QString text = RestoreStepText(step, true);
            if (!text.isEmpty())
                lines.append(text);
            pump();
        });
    } catch (const Exception &error) {
        // The lines gathered before the error are still shown, the message takes the place of the
        // totals, and BtRestaurer stays off.
        LTotaux->setText(error.message());
        showLines(lines);
        return;
    }
    showLines(lines);
    QString text = RestoreTotalsText(totals, true);
    if (totals.restored == 0)
        text += QStringLiteral("\nCe journal ne nomme aucun fichier à remettre en place.");
    LTotaux->setText(text);
    // A journal with nothing to put back, for example when its files are already in place, leaves
    // the button off.
    BtRestaurer->setEnabled(totals.restored > 0);
}

void RestoreDialog::BtRestaurerClick()
{
    const QByteArray path = selectedPath();
    // Guards against a second start from an event that pump delivers during a restore.
    if (path.isEmpty() || m_running)
        return;
    // Read again, so that the restore follows the file as it is now and not as it was when
    // showJournal ran.
    const JournalContent content = ReadJournalToRestore(path);
    // Found from the whole journal and used for every slice, since the files of one slice might
    // not lead to the same folders.
    const RestoreScope scope = FindRestoreScope(content.entries);
    const QByteArray folder = JournalFolder();
    // A restore needs a place for its own journal. This is raised before the first file is moved
    // and before the window changes state.
    if (folder.isEmpty())
        throw Exception(QStringLiteral("Emplacement du journal inconnu\u00A0: ni XDG_STATE_HOME "
                                       "ni HOME ne sont définis."));
    // Keeps the bare name: "/x/purge-1.csv" gives "purge-1". Without a slash lastIndexOf gives -1,
    // and mid(0) keeps the whole path.
    QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    if (name.endsWith(".csv"))
        name.chop(4);
    JournalWriter journal({folder + JournalFileName(QDateTime::currentDateTime(),
                                                    QStringLiteral("restauration"), name)});

    const QList<JournalContent> slices = Slices(content);
    QStringList lines;
    for (const int unreadable : content.unreadableLines)
        lines.append(UnreadableLineText(unreadable));
    m_totals = RestoreTotals();
    // From here until Ended runs, pump can deliver clicks in the middle of the work. The flag and
    // the disabled widgets leave Annuler as the one action open to the user.
    m_running = true;
    m_stopRequested = false;
    m_stopped = false;
    JournalView->setEnabled(false);
    BtParcourir->setEnabled(false);
    BtRestaurer->setEnabled(false);
    BtAnnuler->setText(QStringLiteral("Annuler"));
    Gauge->setMaxValue(0);
    Gauge->setProgress(0);
    // The count comes from the summary in the table, so the gauge is full after one step for each
    // file.
    Gauge->setMaxValue(m_journals.value(JournalView->currentRow()).files);
    Gauge->show();
    showLines({});
    LTotaux->setText(QStringLiteral("Restauration en cours…"));
    m_sincePump.start();

    // Brings the window back after a normal end, a stop or an exception. It is declared after
    // lines and journal and so destroyed before them, while its references still hold. BtRestaurer
    // is left off on purpose of safety in repeated runs: showJournal switches it on again after a
    // new trial.
    struct Ended {
        RestoreDialog &dialog;
        QStringList &lines;
        JournalWriter &journal;
        ~Ended()
        {
            dialog.m_running = false;
            dialog.Gauge->hide();
            dialog.BtAnnuler->setText(QStringLiteral("&Fermer"));
            dialog.BtAnnuler->setEnabled(true);
            dialog.BtParcourir->setEnabled(true);
            dialog.JournalView->setEnabled(true);
            dialog.showLines(lines);
            QString text = RestoreTotalsText(dialog.m_totals, false);
            if (dialog.m_stopped)
                text += QStringLiteral("\nRestauration interrompue à votre demande\u00A0: les "
                                       "autres fichiers sont restés dans la sauvegarde.");
            // This method does not open the writer itself, and a journal that was not opened has
            // no path to show.
            if (journal.isOpen())
                text += u'\n' + JournalText(journal.writtenPaths().first());
            dialog.LTotaux->setText(text);
        }
    } ended{*this, lines, journal};

    for (const JournalContent &slice : slices) {
        // Looked at between slices only, so that the lines of one file are not split by a stop.
        // With 450 files the slices hold 200, 200 and 50, and a click during the first one stops
        // before the second.
        if (m_stopRequested) {
            // Set only when a slice is really left out: a click during the last slice ends the
            // loop normally, and no interruption is reported.
            m_stopped = true;
            break;
        }
        const RestoreTotals done =
            RestoreFromJournal(slice, scope, false, &journal, [&](const RestoreStep &step) {
                const QString text = RestoreStepText(step, false);
                // The files put back are many: the list keeps what needs a look.
                if (!text.isEmpty() && step.kind != RestoreStep::Kind::Restored)
                    lines.append(text);
                // The gauge counts the files of the journal, so these two kinds of step do not
                // move it.
                if (step.kind != RestoreStep::Kind::AsideRemoved &&
                    step.kind != RestoreStep::Kind::AsidePutBack)
                    Gauge->setProgress(Gauge->Progress() + 1);
                // Lets a click on Annuler set m_stopRequested, which the loop reads before the
                // next slice.
                pump();
            });
        // Summed over the slices, so that Ended can give one total for the whole journal.
        m_totals.restored += done.restored;
        m_totals.alreadyInPlace += done.alreadyInPlace;
        m_totals.skipped += done.skipped;
        m_totals.unreadableLines += done.unreadableLines;
    }
}

// During a restore only the flag is set, and the button stays off until Ended switches it on
// again. Otherwise the window closes.
void RestoreDialog::BtAnnulerClick()
{
    if (m_running) {
        m_stopRequested = true;
        BtAnnuler->setEnabled(false);
        return;
    }
    QDialog::reject();
}

// Escape and the close box arrive here and must not close the window while files are being moved,
// so they count as a press on Annuler.
void RestoreDialog::reject()
{
    if (m_running) {
        BtAnnulerClick();
        return;
    }
    QDialog::reject();
}

// Keeps the list and the displayed text in step; changing StepsView elsewhere would leave
// m_stepLines behind.
void RestoreDialog::showLines(const QStringList &lines)
{
    m_stepLines = lines;
    StepsView->setPlainText(lines.join(u'\n'));
}

// The timer must be running already, as elapsed has no defined result on one that was not started.
// Handlers can run inside processEvents, so callers must expect the dialog's state to change
// across this call.
void RestoreDialog::pump()
{
    if (m_sincePump.elapsed() < PumpMilliseconds)
        return;
    QCoreApplication::processEvents();
    // Counted from the end of the events, so that the work gets its full 50 ms before the next
    // turn.
    m_sincePump.restart();
}
