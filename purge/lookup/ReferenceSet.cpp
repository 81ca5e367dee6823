/*
 * Keeps key hashes in a flat vector: insert appends in any order, seal sorts and drops duplicates,
 * and contains runs a binary search, which is only valid once seal has followed the last insert.
 */
#include "purge/lookup/ReferenceSet.h"

#include <algorithm>

void ReferenceSet::clear()
{
    m_hashes.clear();
    // Clearing alone would keep the capacity allocated.
    m_hashes.shrink_to_fit();
}

void ReferenceSet::insert(QStringView key)
{
    m_hashes.push_back(hash(key));
}

void ReferenceSet::seal()
{
    std::sort(m_hashes.begin(), m_hashes.end());
    m_hashes.erase(std::unique(m_hashes.begin(), m_hashes.end()), m_hashes.end());
    m_hashes.shrink_to_fit();
}

bool ReferenceSet::contains(QStringView key) const
{
    return std::binary_search(m_hashes.begin(), m_hashes.end(), hash(key));
}

quint64 ReferenceSet::hash(QStringView key)
{
    // FNV-1a over the UTF-16 units, then the 64-bit finaliser of MurmurHash3
    // to spread the bits.
    quint64 h = 0xcbf29ce484222325ull;
    for (const QChar c : key) {
        h ^= c.unicode();
        h *= 0x100000001b3ull;
    }
    // The key's length is mixed in too.
    h ^= quint64(key.size());
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}
