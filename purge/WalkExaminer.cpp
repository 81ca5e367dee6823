#include "purge/WalkExaminer.h"

#include "purge/PurgeProgress.h"
#include "purge/disposal/FileDisposal.h"
#include "purge/lookup/FileNameKey.h"
#include "purge/lookup/ReferenceLookup.h"

#include <QStringList>

WalkExaminer::WalkExaminer(ReferenceLookup &lookup, PurgeProgress &progress, FileDisposal &disposal,
                           BatchLimits limits)
    : m_lookup(lookup), m_progress(progress), m_disposal(disposal), m_batch(limits)
{
}

void WalkExaminer::examine(const QByteArray &folder, const QByteArray &name)
{
    m_progress.stepProgress();
    m_progress.processMessages();
    if (m_deferredError)
        std::rethrow_exception(std::exchange(m_deferredError, nullptr));
    const QString key = LookupName(name);
    if (!m_lookup.isReferenced(key)) {
        if (m_lookup.answersNeedConfirming()) {
            m_batch.add(folder, name, key);
        } else {
            // The answer came from the live table: the file goes now.
            flush();
            disposeOf(folder + name);
        }
    }
    if (m_batch.isDue())
        flush();
}

void WalkExaminer::enteringFolder(const QByteArray &folder)
{
    if (m_batch.holdsFilesBelow(folder))
        flush();
}

void WalkExaminer::finish()
{
    flush();
}

void WalkExaminer::disposeOf(const QByteArray &path)
{
    if (m_disposal.dispose(path))
        ++m_disposed;
}

void WalkExaminer::flush()
{
    if (m_batch.isEmpty())
        return;
    const QList<CandidateBatch::Entry> entries = m_batch.take();
    QStringList names;
    names.reserve(entries.size());
    for (const CandidateBatch::Entry &entry : entries)
        names.append(entry.name);
    const QList<bool> unreferenced = m_lookup.confirmUnreferenced(names);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (unreferenced.value(i, false))
            disposeOf(entries.at(i).path);
    }
}
