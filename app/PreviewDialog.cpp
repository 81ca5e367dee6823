/*
 * Runs a purge as a dry run and shows what it would take. The dialog passes itself to PurgeRun as
 * the progress receiver: reported entries wait in m_pending, and processMessages moves them in
 * batches to the list model and to m_entries while it lets the window handle events. When the run
 * ends, the Ended guard in run flushes what is left, writes the totals and turns the cancel button
 * into a close button. m_running decides whether cancelling asks the run to stop or closes the
 * window.
 */
#include "app/PreviewDialog.h"

#include "app/Application.h"
#include "app/Dialogs.h"
#include "app/FileListModel.h"
#include "app/FilePreview.h"
#include "app/Gauge.h"
#include "common/Exception.h"
#include "common/FrenchText.h"
#include "common/PathText.h"
#include "purge/MassDisposalBrake.h"
#include "purge/OutcomeText.h"
#include "purge/PurgePhase.h"
#include "purge/PurgeQuestions.h"
#include "purge/journal/JournalWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The least time between two turns of the event loop. The run shares its thread with the window,
// so a turn at each file would slow it down and too few turns would freeze the display.
constexpr qint64 PumpMilliseconds = 50;

const QString DryRunNote = QStringLiteral(
    "Aperçu\u00A0: aucun fichier n'a été supprimé ni déplacé. La purge, quand vous la lancerez, "
    "décidera à nouveau, fichier par fichier, au moment où elle aura lieu\u00A0: ce qui aura "
    "changé d'ici là sera pris en compte.");

// The dry run lists every file that would go, brake or not: the real run asks
// about each such folder, and the dialog says which. It touches nothing, so
// another workstation in the base does not stop it.
class ListingQuestions : public PurgeQuestions {
public:
    explicit ListingQuestions(QStringList &folders) : m_folders(folders) {}
    bool confirmMassDisposal(const MassDisposal &disposal) override
    {
        // Noted for showTotals, then accepted, so that the files of this folder still reach the
        // list.
        m_folders.append(PathText(disposal.folder));
        return true;
    }
    bool proceedDespiteBaseInUse(const QList<QByteArray> &) override { return true; }
    bool confirmRun(const PurgeOptions &) override { return true; }

private:
    // The list must outlive this object; run passes the dialog's own m_brakeFolders.
    QStringList &m_folders;
};

} // namespace

// Builds the window only: nothing is examined until run is called.
PreviewDialog::PreviewDialog(const PurgeOptions &options, QWidget *parent)
    : QDialog(parent), m_options(options), m_files(new FileListModel(options.baseFolder, this)),
      m_sorted(new QSortFilterProxyModel(this))
{
    setObjectName(QStringLiteral("PreviewDialog"));
    setWindowTitle(QStringLiteral("Aperçu de la purge"));
    // The run lets events through while it works, so the other windows must not take input
    // meanwhile.
    setWindowModality(Qt::ApplicationModal);
    resize(960, 640);

    LNote = new QLabel(DryRunNote, this);
    LNote->setWordWrap(true);
    LEtat = new QLabel(this);
    LEtat->setAccessibleName(QStringLiteral("État de l'aperçu"));
    Gauge = new TGauge(this);
    // raiseMaximum adds to this value as the run goes on, hence the start at 0.
    Gauge->setMaxValue(0);
    Gauge->setFixedHeight(20);
    Gauge->setForeColor(QColor(166, 202, 240));
    Gauge->setBackColor(palette().color(QPalette::Button));
    Gauge->setAccessibleName(QStringLiteral("Avancement de l'aperçu"));

    EFiltre = new QLineEdit(this);
    EFiltre->setPlaceholderText(QStringLiteral("Filtrer par dossier ou nom"));
    EFiltre->setAccessibleName(QStringLiteral("Filtrer la liste"));
    EFiltre->setClearButtonEnabled(true);

    // The view shows the proxy while m_files keeps the order of arrival, so sorting and filtering
    // change neither the totals nor the saved list.
    m_sorted->setSourceModel(m_files);
    // A role of its own lets the order differ from that of the displayed text.
    m_sorted->setSortRole(FileListModel::SortRole);
    // With -1 the filter looks for its text in all columns.
    m_sorted->setFilterKeyColumn(-1);
    m_sorted->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_sorted->setSortCaseSensitivity(Qt::CaseInsensitive);
    // As a fixed string, a dot or a star typed by the user matches itself.
    connect(EFiltre, &QLineEdit::textChanged, m_sorted,
            [this](const QString &text) { m_sorted->setFilterFixedString(text); });

    FileView = new QTableView(this);
    FileView->setModel(m_sorted);
    FileView->setAccessibleName(QStringLiteral("Fichiers qui seraient traités"));
    FileView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FileView->setSelectionMode(QAbstractItemView::SingleSelection);
    FileView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FileView->setWordWrap(false);
    FileView->setSortingEnabled(true);
    FileView->sortByColumn(FileListModel::FolderColumn, Qt::AscendingOrder);
    FileView->verticalHeader()->hide();
    // Rows of one height: the view never measures 100 000 rows one by one.
    FileView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FileView->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    FileView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    FileView->horizontalHeader()->setStretchLastSection(true);
    // Widths from the font, so that a date or a size is never cut at larger fonts.
    const int padding = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin) + 12;
    FileView->setColumnWidth(FileListModel::FolderColumn,
                             fontMetrics().horizontalAdvance(QStringLiteral("Letters/2026/12")) +
                                 padding);
    FileView->setColumnWidth(
        FileListModel::NameColumn,
        fontMetrics().horizontalAdvance(QStringLiteral("Courrier_000000.doc")) + padding);
    FileView->setColumnWidth(FileListModel::SizeColumn,
                             fontMetrics().horizontalAdvance(QStringLiteral("999 999 octets")) +
                                 padding);
    FileView->setColumnWidth(FileListModel::DateColumn,
                             fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00")) +
                                 padding);
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(FileView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showSelected(); });

    Preview = new FilePreview(this);
    Preview->setMinimumWidth(240);

    auto *splitter = new QSplitter(this);
    splitter->addWidget(FileView);
    splitter->addWidget(Preview);
    // Extra width is shared 3 to 2 between the list and the preview.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    TotalsView = new QTableWidget(0, 3, this);
    TotalsView->setHorizontalHeaderLabels(
        {QStringLiteral("Dossier"), QStringLiteral("Fichiers"), QStringLiteral("Taille")});
    TotalsView->setAccessibleName(QStringLiteral("Totaux par dossier"));
    TotalsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TotalsView->verticalHeader()->hide();
    TotalsView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    TotalsView->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    TotalsView->horizontalHeader()->setStretchLastSection(true);
    TotalsView->setColumnWidth(0, 300);
    TotalsView->setMaximumHeight(140);

    LTotal = new QLabel(this);
    LTotal->setWordWrap(true);
    LTotal->setTextInteractionFlags(Qt::TextSelectableByMouse);

    BtEnregistrer = new QPushButton(QStringLiteral("&Enregistrer la liste…"), this);
    // Off until the run has ended and m_entries no longer changes.
    BtEnregistrer->setEnabled(false);
    // Without this, Enter typed in the filter could press the button.
    BtEnregistrer->setAutoDefault(false);
    BtAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
    BtAnnuler->setAutoDefault(false);
    connect(BtEnregistrer, &QPushButton::clicked, this,
            [this] { RunHandler([this] { BtEnregistrerClick(); }); });
    connect(BtAnnuler, &QPushButton::clicked, this,
            [this] { RunHandler([this] { BtAnnulerClick(); }); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(LTotal, 1);
    buttons->addWidget(BtEnregistrer);
    buttons->addWidget(BtAnnuler);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LNote);
    layout->addWidget(LEtat);
    layout->addWidget(Gauge);
    layout->addWidget(EFiltre);
    layout->addWidget(splitter, 1);
    layout->addWidget(TotalsView);
    layout->addLayout(buttons);
}

PreviewDialog::~PreviewDialog() = default;

void PreviewDialog::run(PurgeRequest request, Table &table, Query &query)
{
    // Forced whatever the caller set: ListingQuestions says yes to every question, so nothing else
    // here would hold back a real purge.
    request.dryRun = true;
    m_running = true;
    m_stopRequested = false;
    BtAnnuler->setText(QStringLiteral("Annuler"));
    BtAnnuler->setEnabled(true);
    m_sincePump.start();
    // A destructor does this work so that the dialog leaves its running state whether run returns
    // or throws. The order counts: flushPending must come before showTotals, which adds up the
    // rows of the model and replaces the provisional count in LTotal.
    struct Ended {
        PreviewDialog &dialog;
        ~Ended()
        {
            dialog.m_running = false;
            dialog.flushPending();
            dialog.showTotals();
            dialog.Gauge->hide();
            dialog.BtAnnuler->setText(QStringLiteral("&Fermer"));
            dialog.BtAnnuler->setEnabled(true);
            dialog.BtEnregistrer->setEnabled(true);
        }
    } ended{*this};

    ListingQuestions questions(m_brakeFolders);
    // Does not return before the run is over; until then the window gets its events from
    // processMessages.
    m_outcome = PurgeRun(std::move(request), table, query, *this, questions).run();
    // A failure comes back inside the outcome. It is raised again here for the caller, and Ended
    // still does its work as the exception leaves.
    if (m_outcome.end == PurgeEnd::Failed)
        std::rethrow_exception(m_outcome.failure);
}

// Only queues the entries, so that the model grows by batches in flushPending and not at each
// report.
void PreviewDialog::filesReported(const QList<JournalEntry> &entries)
{
    m_pending.append(entries);
}

// During the run this only sets the flag that stopRequested returns, and the dialog stays open.
// The button is switched on again by Ended, and the next press closes the window.
void PreviewDialog::BtAnnulerClick()
{
    if (m_running) {
        m_stopRequested = true;
        BtAnnuler->setEnabled(false);
        setStatusText(QStringLiteral("Arrêt de l'aperçu…"));
        return;
    }
    QDialog::reject();
}

void PreviewDialog::BtEnregistrerClick()
{
    QString path = QDir(QDir::homePath()).filePath(QStringLiteral("apercu-purge.csv"));
    // path goes in as the proposed name and comes back as the chosen one.
    if (!SaveFileName(QStringLiteral("Enregistrer la liste"), path))
        return;
    try {
        JournalWriter report({QFile::encodeName(path)}, JournalWriter::Existing::Replace);
        report.open();
        // Takes the entries in the order of the run and all of them, even when the filter hides
        // some rows.
        report.write(m_entries);
    } catch (const Exception &error) {
        // The dialog and its list stay as they are after an error, so the user can choose another
        // place and try again.
        MessageDlg(error.message(), mtError, mbOK);
    }
}

// QDialog sends both Escape and the close box through this method, so one override is enough to
// keep the window open during a run.
void PreviewDialog::reject()
{
    // Escape or the close box while it runs: the run stops first.
    if (m_running) {
        BtAnnulerClick();
        return;
    }
    QDialog::reject();
}

void PreviewDialog::setStatusText(const QString &text)
{
    // The walks say "Suppression…": nothing goes here.
    QString shown = text.trimmed();
    // Only the leading word is replaced: "Suppression de X" becomes "Examen de X". sizeof gives 12
    // because it counts the closing zero, so 1 is taken off to skip the 11 letters.
    if (shown.startsWith(QStringLiteral("Suppression")))
        shown = QStringLiteral("Examen") + shown.mid(int(sizeof("Suppression")) - 1);
    LEtat->setText(shown);
}

void PreviewDialog::resetGauge()
{
    // Progress goes back first, so that it does not stand above the new maximum.
    Gauge->setProgress(0);
    Gauge->setMaxValue(0);
}

void PreviewDialog::raiseMaximum(int count)
{
    // The full count is not known in advance, so counts add up: 200 and then 50 give a maximum of
    // 250.
    Gauge->setMaxValue(Gauge->MaxValue() + count);
}

void PreviewDialog::stepProgress()
{
    Gauge->setProgress(Gauge->Progress() + 1);
}

void PreviewDialog::processMessages()
{
    // A call 49 ms after the last turn returns at once and the files stay queued; at 50 ms it goes
    // on. A timer that was not started counts as due.
    if (m_sincePump.isValid() && m_sincePump.elapsed() < PumpMilliseconds)
        return;
    flushPending();
    // Handlers run from here, in the middle of the purge run. This is how a click on Annuler
    // reaches m_stopRequested before the run is over.
    QCoreApplication::processEvents();
    // Restarted after the events, so that slow handlers do not use up the time left to the run.
    m_sincePump.restart();
}

void PreviewDialog::flushPending()
{
    if (m_pending.isEmpty())
        return;
    // Both lists get the same batch in the same order, and the queue is emptied only after that,
    // so no entry is lost or added twice.
    m_entries.append(m_pending);
    m_files->append(m_pending);
    m_pending.clear();
    // The closing dots mark a count that is still growing; showTotals writes the final text.
    LTotal->setText(CountText(m_files->rowCount(), QStringLiteral("fichier trouvé"),
                              QStringLiteral("fichiers trouvés")) +
                    QStringLiteral("…"));
}

void PreviewDialog::showTotals()
{
    struct Total {
        int files = 0;
        qint64 bytes = 0;
    };
    // QMap keeps its keys sorted, which puts the folders of the table in order.
    QMap<QString, Total> totals;
    for (const FileListModel::Row &row : m_files->rows()) {
        Total &total = totals[row.folder];
        ++total.files;
        // A negative size counts as 0 and does not lower the sum: 500 and -1 give 500.
        total.bytes += qMax<qint64>(row.size, 0);
    }
    // The rows must exist before setItem can fill them; the table then owns the items.
    TotalsView->setRowCount(int(totals.size()));
    int line = 0;
    for (auto it = totals.cbegin(); it != totals.cend(); ++it, ++line) {
        auto *folder = new QTableWidgetItem(it.key());
        auto *files = new QTableWidgetItem(NumberText(it->files));
        auto *bytes = new QTableWidgetItem(SizeText(it->bytes));
        files->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bytes->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        TotalsView->setItem(line, 0, folder);
        TotalsView->setItem(line, 1, files);
        TotalsView->setItem(line, 2, bytes);
    }

    QStringList lines;
    lines.append(PurgeOutcomeText(m_options.move, m_outcome.total,
                                  QFile::decodeName(m_options.backupFolder), true));
    const QString space = OutcomeSpaceText(m_outcome, m_options.move, true);
    if (!space.isEmpty())
        lines.append(space);
    if (m_outcome.stopped)
        lines.append(
            QStringLiteral("Aperçu interrompu à votre demande\u00A0: la liste est incomplète."));
    // These are the folders that ListingQuestions accepted without asking, so the user learns here
    // that the real run will ask.
    for (const QString &folder : std::as_const(m_brakeFolders))
        lines.append(QStringLiteral("La purge demandera confirmation avant de traiter le "
                                    "dossier «\u00A0%1\u00A0», dont elle retirerait la "
                                    "plupart des fichiers.")
                         .arg(folder));
    LTotal->setText(lines.join(u'\n'));
    LEtat->setText(m_outcome.stopped ? QStringLiteral("Aperçu interrompu.")
                                     : QStringLiteral("Aperçu terminé."));
}

void PreviewDialog::showSelected()
{
    // This index belongs to the proxy, which finds the right source row itself, so the path is
    // correct under any sort or filter.
    const QModelIndex current = FileView->currentIndex();
    // There is no current row when, for example, the filter has emptied the list.
    if (!current.isValid()) {
        Preview->clear();
        return;
    }
    Preview->showFile(current.data(FileListModel::PathRole).toByteArray());
}
