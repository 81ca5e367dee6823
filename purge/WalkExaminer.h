#pragma once

#include "purge/CandidateBatch.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <exception>

class FileDisposal;
class PurgeProgress;
class ReferenceLookup;

// What a walk does with each file it examines: the gauge, the pump, the
// lookup, then the disposal of a file that no record names. Where the lookup's
// answers may be stale, such files wait in a batch and go once the batch is
// confirmed, so that the database is asked once per batch, not once per file;
// each then goes only while that confirmation still holds, and those left are
// confirmed again when it does not.
class WalkExaminer {
public:
    // phase: the journal's name of the phase whose walk this is.
    WalkExaminer(ReferenceLookup &lookup, PurgeProgress &progress, FileDisposal &disposal,
                 BatchLimits limits, QString phase);

    // An error met while the walk was counting, raised at the first file in
    // place of its lookup, as the lookup would have raised it.
    void deferError(std::exception_ptr error) { m_deferredError = std::move(error); }

    // folder ends with the separator. False once the run is to stop: the
    // walk then ends, and no file of it goes any more.
    bool examine(const QByteArray &folder, const QByteArray &name);
    // The walk is about to enumerate folder (ending with the separator): files
    // of it still waiting go first, as they would be gone by now had they
    // gone one by one.
    void enteringFolder(const QByteArray &folder);
    // The files still waiting are confirmed and go.
    void finish();

    bool stopped() const { return m_stopped; }
    int disposed() const { return m_disposed; }

private:
    void flush();

    ReferenceLookup &m_lookup;
    PurgeProgress &m_progress;
    FileDisposal &m_disposal;
    CandidateBatch m_batch;
    QString m_phase;
    std::exception_ptr m_deferredError;
    QSet<QByteArray> m_entered;
    QSet<QByteArray> m_walkedAgain;
    int m_disposed = 0;
    bool m_stopped = false;
};
