/*
 * Lists the entries of one folder whose names fit a wildcard pattern and an attribute mask. A
 * search draws either on an open directory stream or on a folder listing, and next takes entries
 * from that source until accept lets one through. The matching works on raw bytes, with charLength
 * deciding how many of them a wildcard takes as one character. The search keeps its place between
 * calls, so a finished search does not start again.
 */
#include "common/FileSearch.h"

#include <cstring>

namespace {

using Byte = unsigned char;

Byte foldAscii(Byte c)
{
    return (c >= 'a' && c <= 'z') ? Byte(c - 'a' + 'A') : c;
}

bool isContinuation(Byte c)
{
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at s (at least one byte is left),
// or 1 where the bytes are not UTF-8, so that "?" still takes one character of
// a name in another encoding.
size_t charLength(const Byte *s, size_t left)
{
    const Byte c = s[0];
    if (c < 0x80) {
        return 1;
    }
    size_t length = 0;
    // The narrower second-byte ranges set below refuse overlong forms, UTF-16 surrogates and
    // values above U+10FFFF: ED A0 80 counts as three single characters, E2 82 AC as one.
    Byte low = 0x80;
    Byte high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) {
            low = 0xA0;
        } else if (c == 0xED) {
            high = 0x9F;
        }
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) {
            low = 0x90;
        } else if (c == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 1;
    }
    // left is tested before s[1] is read, so a sequence cut off at the end of the name is not read
    // past it.
    if (left < length || s[1] < low || s[1] > high) {
        return 1;
    }
    for (size_t i = 2; i < length; ++i) {
        if (!isContinuation(s[i])) {
            return 1;
        }
    }
    return length;
}

bool wildcardMatch(const Byte *name, size_t nameLength, const Byte *pattern, size_t patternLength)
{
    // Only the latest star is remembered, which is enough since an earlier one need never take
    // more. With "*ab" on "aab", the second a fails against b, the star takes the first a, and the
    // retry from there matches.
    constexpr size_t none = size_t(-1);
    size_t n = 0;
    size_t p = 0;
    size_t starPattern = none;
    size_t starName = 0;
    while (n < nameLength) {
        if (p < patternLength && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (p < patternLength && pattern[p] == '?') {
            n += charLength(name + n, nameLength - n);
            ++p;
        } else if (p < patternLength && foldAscii(pattern[p]) == foldAscii(name[n])) {
            ++n;
            ++p;
        } else if (starPattern != none) {
            // Let the last "*" take one more character and try again from there.
            starName += charLength(name + starName, nameLength - starName);
            n = starName;
            p = starPattern + 1;
        } else {
            return false;
        }
    }
    // Stars left over can stand for nothing at all, so "L*" fits "L".
    while (p < patternLength && pattern[p] == '*') {
        ++p;
    }
    return p == patternLength;
}

bool matchesRaw(const char *name, size_t nameLength, const QByteArray &pattern)
{
    const auto *n = reinterpret_cast<const Byte *>(name);
    const auto *p = reinterpret_cast<const Byte *>(pattern.constData());
    const auto length = size_t(pattern.size());
    if (wildcardMatch(n, nameLength, p, length)) {
        return true;
    }
    // A trailing ".*" also stands for "no extension at all".
    return pattern.endsWith(".*") && wildcardMatch(n, nameLength, p, length - 2);
}

bool matchesEverything(const QByteArray &pattern)
{
    QByteArray stem = pattern;
    if (stem.endsWith(".*")) {
        stem.chop(2);
    }
    // "*" and "*.*" pass, letting a search skip the matcher; ".*" leaves an empty stem and does
    // not.
    return !stem.isEmpty() && stem.count('*') == stem.size();
}

} // namespace

bool MatchesMask(const QByteArray &name, const QByteArray &pattern)
{
    return matchesRaw(name.constData(), size_t(name.size()), pattern);
}

FileSearch::FileSearch(const QByteArray &folder, const QByteArray &pattern, int attrMask)
    : m_pattern(pattern), m_attrMask(attrMask), m_matchAll(matchesEverything(pattern))
{
    m_dir = opendir(folder.isEmpty() ? "." : folder.constData());
}

FileSearch::FileSearch(FolderListings &listings, const QByteArray &folder,
                       const QByteArray &pattern, int attrMask)
    : m_listed(listings.entries(folder)), m_pattern(pattern), m_attrMask(attrMask),
      m_matchAll(matchesEverything(pattern))
{
}

FileSearch::~FileSearch()
{
    close();
}

void FileSearch::close()
{
    if (m_dir != nullptr) {
        closedir(m_dir);
        m_dir = nullptr;
    }
    m_listed.reset();
}

bool FileSearch::accept(const char *name, size_t length, bool directory, bool folderLink,
                        SearchRec &rec) const
{
    if (!m_matchAll && !matchesRaw(name, length, m_pattern)) {
        return false;
    }
    int attr = name[0] == '.' ? faHidden : 0;
    if (directory) {
        attr |= faDirectory;
    }
    // Hidden entries and folders only when the mask asks for them.
    if ((attr & ~m_attrMask) != 0) {
        // Mask 16 refuses a hidden folder: its attributes are 18, and bit 2 is left over.
        return false;
    }
    rec.Name.resize(qsizetype(length));
    std::memcpy(rec.Name.data(), name, length);
    // faSymLink is added after the mask test, since it lies outside faAnyFile and would get a
    // linked folder refused even there.
    rec.Attr = folderLink ? attr | faSymLink : attr;
    return true;
}

bool FileSearch::next(SearchRec &rec)
{
    if (m_listed != nullptr) {
        while (m_nextListed < m_listed->size()) {
            // The index moves on before the test, so a refused entry is not met again.
            const size_t index = m_nextListed++;
            const QByteArrayView name = m_listed->name(index);
            if (accept(name.data(), size_t(name.size()), m_listed->directory(index),
                       m_listed->folderLink(index), rec)) {
                return true;
            }
        }
        return false;
    }
    if (m_dir == nullptr) {
        return false;
    }
    while (const dirent *entry = readdir(m_dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        const size_t length = std::strlen(name);
        // Tested before KindOfEntry, which is then called only for names that match; accept
        // repeats the test because the listing branch relies on it.
        if (!m_matchAll && !matchesRaw(name, length, m_pattern)) {
            continue;
        }
        const std::optional<EntryKind> kind = KindOfEntry(m_dir, *entry);
        // An entry whose kind comes back empty is passed over, and the search goes on.
        if (kind && accept(name, length, kind->directory, kind->folderLink, rec)) {
            return true;
        }
    }
    return false;
}
