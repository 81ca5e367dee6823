#pragma once

#include "purge/disposal/FileDisposal.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QString>
#include <utility>

// When a batch of files found unreferenced is confirmed and disposed of.
struct BatchLimits {
    int maxFiles = 1000;
    qint64 maxMilliseconds = 2000;
};

// Files found unreferenced by a lookup whose answers may be stale, waiting
// for the one confirmation that decides them all.
class CandidateBatch {
public:
    explicit CandidateBatch(BatchLimits limits) : m_limits(limits) {}

    void add(Candidate candidate);
    bool isEmpty() const { return m_entries.isEmpty(); }
    // Full, or its first file waited long enough.
    bool isDue() const;
    // True when a waiting file lies in folder (ending with the separator) or below it.
    bool holdsFilesBelow(const QByteArray &folder) const;
    // The waiting files, in the order they came; the batch is empty afterwards.
    QList<Candidate> take();

private:
    BatchLimits m_limits;
    QList<Candidate> m_entries;
    QSet<QByteArray> m_folders;
    QElapsedTimer m_opened;
};
