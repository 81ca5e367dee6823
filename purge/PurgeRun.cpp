#include "purge/PurgeRun.h"

#include "common/Common.h"
#include "common/Exception.h"
#include "db/engine/BaseInUse.h"
#include "purge/DocumentFolderLinks.h"
#include "purge/MassDisposalBrake.h"
#include "purge/PurgePhase.h"
#include "purge/PurgeProgress.h"
#include "purge/PurgeQuestions.h"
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

// Passes every call on to the front end's progress, the files' too, and
// remembers the phase entered last, which an unexpected error names.
class PurgeRun::RelayedProgress : public PurgeProgress {
public:
    explicit RelayedProgress(PurgeProgress &progress) : m_progress(progress) {}

    void setStatusText(const QString &text) override { m_progress.setStatusText(text); }
    void enterPhase(PurgePhase phase) override
    {
        this->phase = phase;
        m_progress.enterPhase(phase);
    }
    void resetGauge() override { m_progress.resetGauge(); }
    void raiseMaximum(int count) override { m_progress.raiseMaximum(count); }
    void stepProgress() override { m_progress.stepProgress(); }
    void raiseFilesToExamine(int count) override { m_progress.raiseFilesToExamine(count); }
    void filesExamined(int count) override { m_progress.filesExamined(count); }
    void processMessages() override { m_progress.processMessages(); }
    bool stopRequested() const override { return m_progress.stopRequested(); }
    void fileDisposed() override { m_progress.fileDisposed(); }
    void fileKept(const JournalEntry &entry) override { m_progress.fileKept(entry); }
    void filesReported(const QList<JournalEntry> &entries) override
    {
        m_progress.filesReported(entries);
    }
    void notice(const QString &text) override { m_progress.notice(text); }

    PurgePhase phase = PurgePhase::Counting;

private:
    PurgeProgress &m_progress;
};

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
                   PurgeQuestions &questions)
    : m_request(std::move(request)), m_table(table), m_query(query), m_questions(questions),
      m_progress(std::make_unique<RelayedProgress>(progress)),
      m_guard(std::make_unique<RecordingGuard>(questions))
{
}

PurgeRun::~PurgeRun() = default;

PurgeOutcome PurgeRun::run()
{
    try {
        if (!passGates()) {
            m_outcome.end = PurgeEnd::Refused;
            return m_outcome;
        }
        prepare();
        runPhases();
        // Each chunk's outcomes followed its intentions: nothing is left to settle.
        if (m_journal && m_journal->isOpen())
            m_journal->markSettled();
    } catch (...) {
        m_outcome.end = PurgeEnd::Failed;
        m_outcome.error = CurrentErrorText(PhaseActivityText(m_progress->phase));
        // An error of ours is raised again as it is; any other as the
        // sentence that says it in French with the phase it broke.
        m_outcome.failure = HandlingOwnError()
                                ? std::current_exception()
                                : std::make_exception_ptr(EUnexpectedError(m_outcome.error));
    }
    return outcome();
}

bool PurgeRun::passGates()
{
    const PurgeOptions &options = m_request.options;
    // A dry run makes no backup folder: it only has to be one that could be.
    m_outcome.check = CheckPurgeOptions(options, !m_request.dryRun);
    if (m_outcome.check != PurgeCheck::Passed) {
        m_outcome.refusedAt = PurgeGate::Checks;
        return false;
    }
    const QList<QByteArray> held = HeldBaseLockFiles(options.baseFolder, m_request.programFolder);
    if (!held.isEmpty() && !m_questions.proceedDespiteBaseInUse(held)) {
        m_outcome.refusedAt = PurgeGate::BaseInUse;
        return false;
    }
    if (!m_request.dryRun && !m_questions.confirmRun(options)) {
        m_outcome.refusedAt = PurgeGate::Confirmation;
        return false;
    }
    if (!m_questions.readyToRun()) {
        m_outcome.refusedAt = PurgeGate::Ready;
        return false;
    }
    return true;
}

void PurgeRun::prepare()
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
    PurgeProgress &progress = *m_progress;
    m_disposal->onDisposed = [&progress] { progress.fileDisposed(); };
    m_disposal->onKept = [&progress](const JournalEntry &entry) { progress.fileKept(entry); };
    m_disposal->onReported = [&progress](const QList<JournalEntry> &entries) {
        progress.filesReported(entries);
    };
    m_disposal->stopRequested = [&progress] { return progress.stopRequested(); };
    m_walks = std::make_unique<PurgeWalks>(m_table, m_query, options, progress, *m_guard,
                                           *m_disposal, m_request.strategy);
}

void PurgeRun::runPhases()
{
    PurgeProgress &progress = *m_progress;
    progress.resetGauge();
    progress.enterPhase(PurgePhase::Counting);
    progress.processMessages();
    if (!m_request.dryRun) {
        // What a killed run left half done is settled before anything else
        // moves, and files it put back are not taken for files being written.
        const QByteArray folder = JournalFolder();
        if (!folder.isEmpty())
            m_outcome.recovery =
                RecoverStoppedRuns(folder, m_request.options.baseFolder,
                                   [&progress](const QString &text) { progress.notice(text); });
        m_disposal->restartClock();
    }
    // A document folder that is a link is purged where it leads: the journal
    // and the front end say so before its first file.
    for (const DocumentFolderLink &link :
         DocumentFolderLinks(m_request.options.choices, m_request.options.baseFolder)) {
        m_disposal->note(link.phase, link.folder, link.text);
        progress.notice(link.text);
    }
    m_outcome.total =
        RunPurgePhases(m_request.options.choices, m_request.options.baseFolder, *m_walks, progress);
}

PurgeOutcome PurgeRun::outcome()
{
    m_outcome.phase = m_progress->phase;
    if (m_walks)
        m_outcome.examined = m_walks->examinedFiles();
    if (m_disposal)
        m_outcome.figures = m_disposal->figures();
    m_outcome.braked = m_guard->braked;
    m_outcome.stopped = (m_walks && m_walks->stopped()) || (m_disposal && m_disposal->stopped());
    if (m_outcome.stopped && m_outcome.end == PurgeEnd::Done)
        m_outcome.end = PurgeEnd::Stopped;
    if (m_journal && m_journal->isOpen())
        m_outcome.journalPaths = m_journal->writtenPaths();
    return m_outcome;
}
