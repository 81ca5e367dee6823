/*
 * Works out, from the moves a journal lists, the two folders a restore runs between: the base the
 * files came from and the backup they went to. FindRestoreScope keeps the move entries, findBase
 * climbs from each source to the nearest folder holding the marker file, and findBackup cuts from
 * each destination the tail it shares with the source's path below that base. Both collect
 * candidates and let mostNamed choose by votes. The base has to be found first, since the backup
 * is derived from paths relative to it.
 */
#include "purge/journal/RestoreScope.h"

#include "common/Exception.h"
#include "common/FileSystem.h"

#include <QHash>
#include <sys/stat.h>

namespace {

const QByteArray MarkerFile = QByteArrayLiteral("VORTANIX.VER");

QList<QByteArray> componentsOf(const QByteArray &path)
{
    QList<QByteArray> components;
    for (const QByteArray &part : path.split('/')) {
        // "/a//b/./c" and "/a/b/c" give the same list. ".." is kept as it is, not resolved, so
        // callers must deal with it.
        if (!part.isEmpty() && part != ".")
            components.append(part);
    }
    return components;
}

QByteArray pathOf(const QList<QByteArray> &components)
{
    return '/' + components.join('/');
}

// The answer is cached in known for each folder, a missing marker included, since sources in one
// tree climb through the same parents.
bool holdsMarker(const QByteArray &folder, QHash<QByteArray, bool> &known)
{
    const auto found = known.constFind(folder);
    if (found != known.cend())
        return *found;
    const QByteArray marker = FindFileNoCase(folder, MarkerFile);
    struct stat info;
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
        if (best < 0 || votes[i] > votes[best])
            best = i;
    }
    return best < 0 ? QByteArray() : candidates[best];
}

QByteArray findBase(const QList<QByteArray> &sources)
{
    QHash<QByteArray, bool> known;
    QList<QByteArray> candidates;
    for (const QByteArray &source : sources) {
        if (!source.startsWith('/'))
            continue;
        QList<QByteArray> folder = componentsOf(source);
        if (folder.isEmpty())
            continue;
        // The file's own name goes first. The climb ends before "/" itself, which is therefore
        // never a base.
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
    // Each candidate is credited with all the sources below it, not just those whose climb stopped
    // there: with markers in /a and /a/b, the sources /a/x and /a/b/y give /a two votes and /a/b
    // one.
    QList<int> votes;
    for (const QByteArray &candidate : std::as_const(candidates)) {
        int held = 0;
        for (const QByteArray &source : sources) {
            if (PathBelow(candidate, source))
                ++held;
        }
        votes.append(held);
    }
    return mostNamed(candidates, votes);
}

QByteArray findBackup(const QByteArray &base, const QList<JournalEntry> &moves)
{
    QList<QByteArray> candidates;
    QList<int> votes;
    for (const JournalEntry &entry : moves) {
        const std::optional<QByteArray> relative = PathBelow(base, entry.source);
        if (!relative || !entry.destination.startsWith('/'))
            continue;
        const QList<QByteArray> tail = componentsOf(*relative);
        QList<QByteArray> destination = componentsOf(entry.destination);
        // With base /data, source /data/img/a.jpg and destination /bak/run/img/a.jpg, the tail
        // img/a.jpg matches and /bak/run gets the vote. A destination that doesn't end in its
        // source's tail casts none.
        if (tail.contains("..") || destination.size() < tail.size() ||
            destination.mid(destination.size() - tail.size()) != tail)
            continue;
        destination.resize(destination.size() - tail.size());
        const QByteArray backup = pathOf(destination);
        const qsizetype index = candidates.indexOf(backup);
        if (index < 0) {
            candidates.append(backup);
            votes.append(1);
        } else {
            ++votes[index];
        }
    }
    return mostNamed(candidates, votes);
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
    // Whole components are compared, so /data does not hold /database/x, and a folder is not below
    // itself.
    if (inner.size() <= outer.size() || inner.mid(0, outer.size()) != outer)
        return std::nullopt;
    return inner.mid(outer.size()).join('/');
}

RestoreScope FindRestoreScope(const QList<JournalEntry> &entries)
{
    QList<JournalEntry> moves;
    QList<QByteArray> sources;
    for (const JournalEntry &entry : entries) {
        if (IsMoveEntry(entry)) {
            moves.append(entry);
            sources.append(entry.source);
        }
    }
    RestoreScope scope;
    if (moves.isEmpty())
        return scope;
    scope.baseFolder = findBase(sources);
    if (scope.baseFolder.isEmpty())
        throw Exception(QStringLiteral(
            "Aucune base ne contient les fichiers de ce journal\u00A0: aucun dossier au-dessus "
            "d'eux ne contient de fichier VORTANIX.VER. Rien n'a été remis en place."));
    // May be empty when no destination mirrors its source; unlike a missing base, that does not
    // throw.
    scope.backupFolder = findBackup(scope.baseFolder, moves);
    return scope;
}
