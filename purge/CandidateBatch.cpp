/*
 * Gathers candidates until their number or the age of the oldest makes the batch due, then hands
 * them all over at once.
 */
#include "purge/CandidateBatch.h"

void CandidateBatch::add(Candidate candidate)
{
    // Started by the first entry only, so later ones cannot postpone the batch.
    if (m_entries.isEmpty())
        m_opened.start();
    m_folders.insert(candidate.folder);
    m_entries.append(std::move(candidate));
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
        // The ending separator keeps "/a/b/" from matching "/a/bc/".
        if (held.startsWith(folder))
            return true;
    }
    return false;
}

QList<Candidate> CandidateBatch::take()
{
    m_folders.clear();
    return std::exchange(m_entries, {});
}
