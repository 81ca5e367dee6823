#include "purge/PurgeRun.h"

#include "common/Common.h"
#include "purge/DocumentFolderLinks.h"
#include "purge/MassDisposalBrake.h"
#include "purge/PurgePhase.h"
#include "purge/PurgeProgress.h"
#include "purge/PurgeWalks.h"
#include "purge/journal/JournalLocation.h"
#include "purge/journal/JournalWriter.h"

int RunPurgePhases(const PurgeChoices &choices, const QByteArray &baseFolder, PurgeWalks &walks,
                   PurgeProgress &progress)
{
    const QList<PhaseDescription> phases = ChosenPhases(choices);

    // Counting handles no messages: it only sizes the gauge. The files to
    // examine are counted first, as each folder is read; the gauge's count
    // then finds those listings read already.
    for (const PhaseDescription &phase : phases) {
        for (const QByteArray &folder : phase.folders) {
            walks.CountFilesToExamine(baseFolder + folder, phase.pattern,
                                      phase.walk == WalkKind::ByTable, [&progress](int count) {
                                          if (count > 0)
                                              progress.raiseFilesToExamine(count);
                                      });
            progress.raiseMaximum(
                CountFiles(baseFolder + folder, phase.pattern, &walks.listings()));
        }
    }
    // Every table the run needs is read before the first file goes.
    for (const PhaseDescription &phase : phases)
        walks.prepareTable(phase.table, phase.keyField, phase.walk == WalkKind::ByQuery);

    int total = 0;
    for (const PhaseDescription &phase : phases) {
        if (walks.stopped())
            break;
        progress.enterPhase(phase.phase);
        progress.processMessages();
        for (const QByteArray &folder : phase.folders) {
            const QByteArray path = baseFolder + folder;
            total += phase.walk == WalkKind::ByTable
                         ? walks.PurgeFolderByTable(path, phase.pattern, phase.table,
                                                    phase.keyField, phase.journalName)
                         : walks.PurgeFolderByQuery(path, phase.pattern, phase.table,
                                                    phase.keyField, phase.journalName);
        }
    }
    return total;
}

// Passes the brake's question on and remembers a refusal.
class PurgeRun::RecordingGuard : public MassDisposalGuard {
public:
    explicit RecordingGuard(MassDisposalGuard &guard) : m_guard(guard) {}
    bool confirmMassDisposal(const MassDisposal &disposal) override
    {
        const bool confirmed = m_guard.confirmMassDisposal(disposal);
        braked = braked || !confirmed;
        return confirmed;
    }
    bool braked = false;

private:
    MassDisposalGuard &m_guard;
};

PurgeRun::PurgeRun(PurgeRequest request, Table &table, Query &query, PurgeProgress &progress,
                   MassDisposalGuard &guard)
    : m_request(std::move(request)), m_progress(progress),
      m_guard(std::make_unique<RecordingGuard>(guard))
{
    const PurgeOptions &options = m_request.options;
    if (!m_request.dryRun)
        m_journal = std::make_unique<JournalWriter>(PurgeJournalPaths(
            m_request.start, options.baseFolder, options.move, options.backupFolder));
    if (!m_request.reportPath.isEmpty()) {
        m_report = std::make_unique<JournalWriter>(QList<QByteArray>{m_request.reportPath},
                                                   JournalWriter::Existing::Replace);
        m_report->open();
    }
    DisposalSettings settings;
    settings.options = options;
    settings.dryRun = m_request.dryRun;
    settings.minAgeSeconds = m_request.minAgeSeconds;
    m_disposal = std::make_unique<PurgeDisposal>(settings, m_journal.get(), m_report.get());
    m_disposal->onDisposed = [this] {
        if (onDisposed)
            onDisposed();
    };
    m_disposal->onKept = [this](const JournalEntry &entry) {
        if (onKept)
            onKept(entry);
    };
    m_disposal->onReported = [this](const QList<JournalEntry> &entries) {
        if (onReported)
            onReported(entries);
    };
    m_disposal->stopRequested = [this] { return m_progress.stopRequested(); };
    m_walks = std::make_unique<PurgeWalks>(table, query, options, progress, *m_guard, *m_disposal,
                                           m_request.strategy);
}

PurgeRun::~PurgeRun() = default;

void PurgeRun::setBatchLimits(BatchLimits limits)
{
    m_walks->setBatchLimits(limits);
}

void PurgeRun::run()
{
    if (!m_request.dryRun) {
        // What a killed run left half done is settled before anything else
        // moves, and files it put back are not taken for files being written.
        const QByteArray folder = JournalFolder();
        if (!folder.isEmpty())
            m_outcome.recovery = RecoverStoppedRuns(folder, m_request.options.baseFolder,
                                                    [this](const QString &text) {
                                                        if (onNotice)
                                                            onNotice(text);
                                                    });
        m_disposal->restartClock();
    }
    // A document folder that is a link is purged where it leads: the journal
    // and the front end say so before its first file.
    for (const DocumentFolderLink &link :
         DocumentFolderLinks(m_request.options.choices, m_request.options.baseFolder)) {
        m_disposal->note(link.phase, link.folder, link.text);
        if (onNotice)
            onNotice(link.text);
    }
    m_outcome.total = RunPurgePhases(m_request.options.choices, m_request.options.baseFolder,
                                     *m_walks, m_progress);
}

const PurgeOutcome &PurgeRun::outcome() const
{
    m_outcome.examined = m_walks->examinedFiles();
    m_outcome.figures = m_disposal->figures();
    m_outcome.braked = m_guard->braked;
    m_outcome.stopped = m_walks->stopped() || m_disposal->stopped();
    if (m_journal && m_journal->isOpen())
        m_outcome.journalPaths = m_journal->writtenPaths();
    return m_outcome;
}
