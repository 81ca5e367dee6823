#include "purge/CandidateBatch.h"

void CandidateBatch::add(const QByteArray &folder, const QByteArray &entryName,
                         const QString &lookupName)
{
    if (m_entries.isEmpty())
        m_opened.start();
    m_entries.append({folder + entryName, lookupName});
    m_folders.insert(folder);
}

bool CandidateBatch::isDue() const
{
    if (m_entries.isEmpty())
        return false;
    return m_entries.size() >= m_limits.maxFiles || m_opened.elapsed() >= m_limits.maxMilliseconds;
}

bool CandidateBatch::holdsFilesBelow(const QByteArray &folder) const
{
    for (const QByteArray &held : m_folders) {
        if (held.startsWith(folder))
            return true;
    }
    return false;
}

QList<CandidateBatch::Entry> CandidateBatch::take()
{
    m_folders.clear();
    return std::exchange(m_entries, {});
}
