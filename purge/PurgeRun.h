#pragma once

#include "purge/PurgeChecks.h"
#include "purge/PurgeOptions.h"
#include "purge/PurgePhase.h"
#include "purge/PurgeWalks.h"
#include "purge/disposal/PurgeDisposal.h"
#include "purge/restore/StoppedRunRecovery.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <exception>
#include <memory>

class JournalWriter;
class PurgeProgress;
class PurgeQuestions;
class Query;
class Table;

// The counting and the phases of a purge run, once the user has confirmed it:
// the gauge's maximum from the files of every chosen folder, every table the
// phases need read, then letters, images and imported documents in that
// order. Returns the number of files deleted or moved. Database errors are
// not caught. A run asked to stop ends after the file in hand.
int RunPurgePhases(const PurgeChoices &choices, const QByteArray &baseFolder, PurgeWalks &walks,
                   PurgeProgress &progress);

// What a front end asks of a purge run.
struct PurgeRequest {
    PurgeOptions options;
    // Touches nothing; the report says what would go.
    bool dryRun = false;
    // Files changed less than this many seconds ago stay.
    qint64 minAgeSeconds = 0;
    // The CSV report of the files, "-" for standard output; empty for none.
    QByteArray reportPath;
    // The program's own folder: its engine lock files are not another
    // workstation's.
    QByteArray programFolder;
    // Names the journal.
    QDateTime start = QDateTime::currentDateTime();
    LookupStrategy strategy = LookupStrategy::ReferenceSets;
};

// How a purge run ended.
enum class PurgeEnd {
    // Every chosen phase ran (the brake may have kept folders whole).
    Done,
    // It did not start: see refusedAt.
    Refused,
    // It ended early at the user's request.
    Stopped,
    // An error ended it: see error.
    Failed,
};

// The gates a run passes before it touches anything, in their order.
enum class PurgeGate {
    None,
    // The choices failed a check: see check.
    Checks,
    // Another workstation works in the base and the front end said no.
    BaseInUse,
    Confirmation,
    // The front end could not get ready (a lost connection not restored).
    Ready,
};

// What a purge run did.
struct PurgeOutcome {
    PurgeEnd end = PurgeEnd::Done;
    PurgeGate refusedAt = PurgeGate::None;
    PurgeCheck check = PurgeCheck::Passed;
    // On Failed: the error as the user reads it (an unexpected one names the
    // phase it broke), and the error itself, one of ours, for the front end
    // to raise again where it shows errors.
    QString error;
    std::exception_ptr failure;
    // The phase entered last.
    PurgePhase phase = PurgePhase::Counting;
    // Files deleted or moved (in a dry run: that would be).
    int total = 0;
    // Files examined, each once.
    int examined = 0;
    DisposalFigures figures;
    // A walk was refused by the brake.
    bool braked = false;
    // The run ended early at the user's request.
    bool stopped = false;
    // The journal's files, once one was written.
    QList<QByteArray> journalPaths;
    // What earlier runs over the base, stopped half way, left and this run settled.
    RecoveryFigures recovery;
};

// One purge run as both front ends make it: its gates in one order (the
// checks of the choices, the base in use, the confirmation, the front end
// ready), then the journal and the report, the disposal, the walks and the
// phases, and the figures of the outcome. The front end answers the questions
// and shows the progress. Every file goes through the journal.
class PurgeRun {
public:
    PurgeRun(PurgeRequest request, Table &table, Query &query, PurgeProgress &progress,
             PurgeQuestions &questions);
    ~PurgeRun();
    PurgeRun(const PurgeRun &) = delete;
    PurgeRun &operator=(const PurgeRun &) = delete;

    // Passes the gates, counts and runs the chosen phases. Raises nothing:
    // an error (of the database, a journal that cannot be written) ends the
    // run Failed, with what was done until then. Runs once.
    PurgeOutcome run();

private:
    class RelayedProgress;
    class RecordingGuard;

    bool passGates();
    void prepare();
    void runPhases();
    PurgeOutcome outcome();

    PurgeRequest m_request;
    Table &m_table;
    Query &m_query;
    PurgeQuestions &m_questions;
    std::unique_ptr<RelayedProgress> m_progress;
    std::unique_ptr<RecordingGuard> m_guard;
    std::unique_ptr<JournalWriter> m_journal;
    std::unique_ptr<JournalWriter> m_report;
    std::unique_ptr<PurgeDisposal> m_disposal;
    std::unique_ptr<PurgeWalks> m_walks;
    PurgeOutcome m_outcome;
};
