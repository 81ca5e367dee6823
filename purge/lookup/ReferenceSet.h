#pragma once

#include <QStringView>
#include <QtGlobal>
#include <vector>

// The keys of a table's rows, held as 64-bit hashes so that a table of a
// million rows takes a few megabytes. Two different keys may share a hash: the
// set then answers "present" for a key that no row holds, which only ever
// keeps a file; a key that a row holds is always found.
class ReferenceSet {
public:
    void clear();
    void insert(QStringView key);
    // Readies the set for lookups; call once the last key is in.
    void seal();
    bool contains(QStringView key) const;
    qsizetype size() const { return qsizetype(m_hashes.size()); }

    static quint64 hash(QStringView key);

private:
    std::vector<quint64> m_hashes;
};
