#pragma once

#include "purge/journal/JournalEntry.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <optional>

// The two folders that a restore keeps to, found once for the whole journal:
// every file it puts back must come from below backupFolder and go below
// baseFolder. Both are written without a trailing "/".
struct RestoreScope {
    QByteArray baseFolder;
    // Empty when no line of the journal shows it.
    QByteArray backupFolder;
};

// Whether a line names a move: one made ("déplacé") or one announced ("à déplacer").
bool IsMoveEntry(const JournalEntry &entry);

// The base: going up from the folder of each moved file to the nearest folder
// that holds VORTANIX.VER (letter case aside), the folder so found that holds
// the most of the moved files (the first found on a tie). The backup folder:
// a moved file's destination less its path relative to the base, as the
// purge forms it, the one that the most lines give. A line that leads
// elsewhere cannot so pull the restore out of the folders the others show.
// An empty scope when the journal names no move; Exception with a French
// message when it names moves and no base holds them.
RestoreScope FindRestoreScope(const QList<JournalEntry> &entries);

// A line that stands for count lines naming the same folders.
struct WeightedEntry {
    JournalEntry entry;
    int count = 0;
};

// The same, a line at a time, in memory that grows with the folders the
// lines name, not with the lines.
class RestoreScopeFinder {
public:
    void add(const JournalEntry &entry);
    RestoreScope scope() const;

private:
    qsizetype m_moves = 0;
    QList<WeightedEntry> m_sources;
    QHash<QByteArray, qsizetype> m_sourceIndex;
    QList<WeightedEntry> m_pairs;
    QHash<QByteArray, qsizetype> m_pairIndex;
};

// path relative to folder by whole components (empty and "." components
// aside); nothing when path does not lie below folder. ".." components stay,
// for the resolution below the folder to judge.
std::optional<QByteArray> PathBelow(const QByteArray &folder, const QByteArray &path);
