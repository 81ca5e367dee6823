/*
 * Derives the two folders of a restore from the moves in a journal, by majority vote. add() folds
 * each move into two weighted lists, one grouped by source folder and one by pair of source and
 * destination folders. scope() then climbs from the sources to find the base, and takes the path
 * below that base off the destinations to find the backup folder, so the base has to come first.
 * The journal's order matters where votes tie.
 */
#include "purge/restore/RestoreScope.h"

#include "common/Exception.h"
#include "common/FileSystem.h"

#include <QHash>
#include <sys/stat.h>

namespace {

const QByteArray MarkerFile = QByteArrayLiteral("VORTANIX.VER");

// Empty and "." parts drop out, so "//a/./b/" gives a and b. ".." is kept, as nothing here
// resolves paths.
QList<QByteArray> componentsOf(const QByteArray &path)
{
    QList<QByteArray> components;
    for (const QByteArray &part : path.split('/')) {
        if (!part.isEmpty() && part != ".")
            components.append(part);
    }
    return components;
}

QByteArray pathOf(const QList<QByteArray> &components)
{
    return '/' + components.join('/');
}

// Source folders share their parents, so both answers, yes and no, are kept in known and each
// folder is looked up on disk once per search.
bool holdsMarker(const QByteArray &folder, QHash<QByteArray, bool> &known)
{
    const auto found = known.constFind(folder);
    if (found != known.cend())
        return *found;
    const QByteArray marker = FindFileNoCase(folder, MarkerFile);
    struct stat info;
    // stat follows links, so a link to a file counts as the marker, while a folder of that name
    // does not.
    const bool holds =
        !marker.isEmpty() && ::stat(marker.constData(), &info) == 0 && !S_ISDIR(info.st_mode);
    known.insert(folder, holds);
    return holds;
}

// The value that the most of votes name; the first named on a tie.
QByteArray mostNamed(const QList<QByteArray> &candidates, const QList<int> &votes)
{
    qsizetype best = -1;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        // The strict comparison keeps the earlier candidate on a tie: votes of 3, 5 and 5 choose
        // the second.
        if (best < 0 || votes[i] > votes[best])
            best = i;
    }
    return best < 0 ? QByteArray() : candidates[best];
}

QByteArray findBase(const QList<WeightedEntry> &sources)
{
    QHash<QByteArray, bool> known;
    QList<QByteArray> candidates;
    for (const WeightedEntry &weighted : sources) {
        const QByteArray &source = weighted.entry.source;
        if (!source.startsWith('/'))
            continue;
        QList<QByteArray> folder = componentsOf(source);
        if (folder.isEmpty())
            continue;
        // The last component is the file's own name. For "/x/y/f" the climb tries /x/y, then /x;
        // the root itself is not tried, because the loop ends on an empty list.
        folder.removeLast();
        for (; !folder.isEmpty(); folder.removeLast()) {
            const QByteArray path = pathOf(folder);
            if (holdsMarker(path, known)) {
                if (!candidates.contains(path))
                    candidates.append(path);
                break;
            }
        }
    }
    // Votes count all sources below a candidate, not just those whose climb stopped there. If /a
    // and /a/b are both candidates, with 3 files below /a/b and 1 in /a/c, /a gets 4 votes and
    // /a/b gets 3.
    QList<int> votes;
    for (const QByteArray &candidate : std::as_const(candidates)) {
        int held = 0;
        for (const WeightedEntry &weighted : sources) {
            if (PathBelow(candidate, weighted.entry.source))
                held += weighted.count;
        }
        votes.append(held);
    }
    return mostNamed(candidates, votes);
}

// Each move votes for the folder left when its path below the base is cut from the end of its
// destination. With base /b, a move from /b/x/f to /s/x/f votes for /s.
QByteArray findBackup(const QByteArray &base, const QList<WeightedEntry> &moves)
{
    QList<QByteArray> candidates;
    QList<int> votes;
    for (const WeightedEntry &weighted : moves) {
        const JournalEntry &entry = weighted.entry;
        const std::optional<QByteArray> relative = PathBelow(base, entry.source);
        if (!relative || !entry.destination.startsWith('/'))
            continue;
        const QList<QByteArray> tail = componentsOf(*relative);
        QList<QByteArray> destination = componentsOf(entry.destination);
        // The size test comes before mid() so that the start position cannot be negative. A tail
        // with ".." is passed over, since it need not stay below the base.
        if (tail.contains("..") || destination.size() < tail.size() ||
            destination.mid(destination.size() - tail.size()) != tail)
            continue;
        destination.resize(destination.size() - tail.size());
        const QByteArray backup = pathOf(destination);
        const qsizetype index = candidates.indexOf(backup);
        if (index < 0) {
            candidates.append(backup);
            votes.append(weighted.count);
        } else {
            votes[index] += weighted.count;
        }
    }
    return mostNamed(candidates, votes);
}

// Lines that differ only by their file's name count as one line of their
// weight: the folders decide.
void addWeighted(QList<WeightedEntry> &list, QHash<QByteArray, qsizetype> &index,
                 const QByteArray &key, const JournalEntry &entry)
{
    // index maps a key to a position in list, which stays valid because entries are only appended.
    // The first entry of a group stands for the rest.
    const auto found = index.constFind(key);
    if (found != index.cend()) {
        ++list[*found].count;
        return;
    }
    index.insert(key, list.size());
    list.append({entry, 1});
}

} // namespace

bool IsMoveEntry(const JournalEntry &entry)
{
    return entry.action == JournalAction::Moved || entry.action == JournalAction::WouldMove;
}

std::optional<QByteArray> PathBelow(const QByteArray &folder, const QByteArray &path)
{
    if (!folder.startsWith('/') || !path.startsWith('/'))
        return std::nullopt;
    const QList<QByteArray> outer = componentsOf(folder);
    const QList<QByteArray> inner = componentsOf(path);
    // Comparing whole components keeps "/ab/c" from passing as below "/a". Equal paths give
    // nothing, so a returned path has at least one component.
    if (inner.size() <= outer.size() || inner.mid(0, outer.size()) != outer)
        return std::nullopt;
    return inner.mid(outer.size()).join('/');
}

void RestoreScopeFinder::add(const JournalEntry &entry)
{
    if (!IsMoveEntry(entry))
        return;
    // Lets scope() tell a journal without moves from one whose moves have no base.
    ++m_moves;
    const QByteArray name = ExtractFileName(entry.source);
    // A name that is not a plain one is kept apart, whole.
    const bool plain = !name.isEmpty() && name != "." && name != "..";
    const QByteArray sourceFolder = plain ? ExtractFilePath(entry.source) : entry.source;
    addWeighted(m_sources, m_sourceIndex, sourceFolder, entry);
    const bool sameName = plain && ExtractFileName(entry.destination) == name;
    // Moves that keep their name share a key per pair of folders, as they all give the same backup
    // folder. A changed name is keyed by both full paths, and the leading '\1' keeps such keys
    // apart from those of absolute folders. The '\0' cannot occur in a path, so it separates the
    // halves without ambiguity.
    addWeighted(m_pairs, m_pairIndex,
                sameName ? sourceFolder + '\0' + ExtractFilePath(entry.destination)
                         : '\1' + entry.source + '\0' + entry.destination,
                entry);
}

RestoreScope RestoreScopeFinder::scope() const
{
    RestoreScope scope;
    if (m_moves == 0)
        return scope;
    scope.baseFolder = findBase(m_sources);
    // The backup folder is worked out relative to the base, so there is nothing to go on without
    // one.
    if (scope.baseFolder.isEmpty())
        throw Exception(QStringLiteral(
            "Aucune base ne contient les fichiers de ce journal\u00A0: aucun dossier au-dessus "
            "d'eux ne contient de fichier VORTANIX.VER. Rien n'a été remis en place."));
    scope.backupFolder = findBackup(scope.baseFolder, m_pairs);
    return scope;
}

RestoreScope FindRestoreScope(const QList<JournalEntry> &entries)
{
    RestoreScopeFinder finder;
    for (const JournalEntry &entry : entries)
        finder.add(entry);
    return finder.scope();
}
