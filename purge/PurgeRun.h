#pragma once

#include "purge/PurgeOptions.h"
#include "purge/PurgeWalks.h"
#include "purge/disposal/PurgeDisposal.h"
#include "purge/restore/StoppedRunRecovery.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class JournalWriter;
class MassDisposalGuard;
class PurgeProgress;
class Query;
class Table;
struct JournalEntry;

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
    // Names the journal.
    QDateTime start = QDateTime::currentDateTime();
    LookupStrategy strategy = LookupStrategy::ReferenceSets;
};

// What a purge run did.
struct PurgeOutcome {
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

// One purge run as both front ends make it: the journal and the report, the
// disposal, the walks and the phases, and the figures of the outcome. The
// front end has checked the choices and the confirmation, and shows the
// progress. Every file goes through the journal.
class PurgeRun {
public:
    PurgeRun(PurgeRequest request, Table &table, Query &query, PurgeProgress &progress,
             MassDisposalGuard &guard);
    ~PurgeRun();
    PurgeRun(const PurgeRun &) = delete;
    PurgeRun &operator=(const PurgeRun &) = delete;

    // Counts and runs the chosen phases. Database errors, and a journal that
    // cannot be written, are raised; outcome() then tells what was done.
    void run();
    const PurgeOutcome &outcome() const;

    // Called after each file disposed of, and for each file that stays for a
    // reason with its journal line.
    std::function<void()> onDisposed;
    std::function<void(const JournalEntry &)> onKept;
    // Given the lines of the report as they are written, whether or not the
    // run writes one: a window lists a dry run's files from them.
    std::function<void(const QList<JournalEntry> &)> onReported;
    // Told, in French, of what the run has to say beside its files (a stopped
    // earlier run that it could not settle entirely).
    std::function<void(const QString &)> onNotice;

    void setBatchLimits(BatchLimits limits);

private:
    class RecordingGuard;

    PurgeRequest m_request;
    PurgeProgress &m_progress;
    std::unique_ptr<RecordingGuard> m_guard;
    std::unique_ptr<JournalWriter> m_journal;
    std::unique_ptr<JournalWriter> m_report;
    std::unique_ptr<PurgeDisposal> m_disposal;
    std::unique_ptr<PurgeWalks> m_walks;
    mutable PurgeOutcome m_outcome;
};
