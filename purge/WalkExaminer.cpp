/*
 * Takes a walk's files one by one, moves the gauge, pumps messages and asks the lookup about each,
 * then passes the unreferenced ones on for disposal. Candidates collect in a batch that is flushed
 * when it is due, when a folder holding some of them is entered, and at the end of the walk. Once
 * the stop flag is set it stays set, and whatever still waits is dropped untouched.
 */
#include "purge/WalkExaminer.h"

#include "purge/PurgeProgress.h"
#include "purge/disposal/FileDisposal.h"
#include "purge/lookup/FileNameKey.h"
#include "purge/lookup/ReferenceLookup.h"

#include <QStringList>
#include <utility>

WalkExaminer::WalkExaminer(ReferenceLookup &lookup, PurgeProgress &progress, FileDisposal &disposal,
                           BatchLimits limits, QString phase)
    : m_lookup(lookup), m_progress(progress), m_disposal(disposal), m_batch(limits),
      m_phase(std::move(phase))
{
}

bool WalkExaminer::examine(const QByteArray &folder, const QByteArray &name)
{
    if (!m_stopped && (m_progress.stopRequested() || m_disposal.stopped())) {
        // Files still waiting were not touched: they simply stay.
        m_stopped = true;
        m_batch.take();
    }
    if (m_stopped)
        return false;
    m_progress.stepProgress();
    if (!m_walkedAgain.contains(folder))
        m_progress.filesExamined(1);
    m_progress.processMessages();
    // The exchange clears the stored error before it is thrown, so it is raised once only.
    if (m_deferredError)
        std::rethrow_exception(std::exchange(m_deferredError, nullptr));
    const QString key = LookupName(name);
    if (!m_lookup.isReferenced(key)) {
        m_batch.add({folder, name, key, m_phase});
        // An answer from the live table is its own confirmation: the file goes now.
        if (!m_lookup.answersNeedConfirming())
            flush();
    }
    if (m_batch.isDue())
        flush();
    // A flush just above may have stopped the run, so the flag is read again here.
    return !m_stopped;
}

void WalkExaminer::enteringFolder(const QByteArray &folder)
{
    // A folder entered again is walked again: its files were examined already.
    if (!m_entered.contains(folder))
        m_entered.insert(folder);
    else
        m_walkedAgain.insert(folder);
    if (!m_stopped && m_batch.holdsFilesBelow(folder))
        flush();
}

void WalkExaminer::finish()
{
    if (!m_stopped)
        flush();
}

void WalkExaminer::flush()
{
    if (m_batch.isEmpty())
        return;
    // Taking the entries empties the batch before the database is asked, so an error thrown below
    // leaves none of them waiting for a later flush.
    const QList<Candidate> entries = m_batch.take();
    QStringList names;
    names.reserve(entries.size());
    for (const Candidate &entry : entries)
        names.append(entry.lookupName);
    const bool confirming = m_lookup.answersNeedConfirming();
    const QList<Confirmation> answers =
        confirming ? m_lookup.confirm(names)
                   : QList<Confirmation>(names.size(), Confirmation::Unreferenced);

    QList<Candidate> candidates;
    QList<Candidate> unsettled;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // An answer list shorter than the batch yields Unsettled for the missing entries, so those
        // files stay.
        const Confirmation answer = answers.value(i, Confirmation::Unsettled);
        if (answer == Confirmation::Unreferenced)
            candidates.append(entries[i]);
        else if (answer == Confirmation::Unsettled)
            unsettled.append(entries[i]);
    }
    if (!unsettled.isEmpty())
        m_disposal.keepUnsettled(unsettled);

    // What the database says of each candidate as of the last confirmation.
    QList<Confirmation> now(candidates.size(), Confirmation::Unreferenced);
    // Runs for a candidate's index during disposal. If the table moves at index 2 of 5, files 2, 3
    // and 4 are confirmed again and again[0] lands in now[2]; answers for files 0 and 1 are left
    // alone.
    const auto stillUnreferenced = [&](qsizetype index) {
        if (confirming && !m_lookup.confirmationHolds()) {
            // The table moved: the files not gone yet are decided again.
            QStringList rest;
            for (qsizetype i = index; i < candidates.size(); ++i)
                rest.append(candidates[i].lookupName);
            const QList<Confirmation> again = m_lookup.confirm(rest);
            for (qsizetype i = index; i < candidates.size(); ++i)
                now[i] = again.value(i - index, Confirmation::Unsettled);
        }
        return now[index];
    };
    const QList<bool> gone = m_disposal.disposeOf(candidates, stillUnreferenced);
    for (const bool left : gone) {
        if (left)
            ++m_disposed;
    }
    m_stopped = m_stopped || m_disposal.stopped();
}
