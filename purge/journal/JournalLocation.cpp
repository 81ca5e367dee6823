/*
 * Decides where a journal is kept and what it is called. The folder comes from the environment,
 * the name from the start time, the kind of run and a reduced form of the base folder's last name.
 * A purge combines both into one path, and in move mode adds a second path with the same name in
 * the backup folder.
 */
#include "purge/journal/JournalLocation.h"

#include "common/Common.h"
#include "common/Exception.h"
#include "common/FileSystem.h"

namespace {

QByteArray safeName(const QByteArray &baseFolder)
{
    QByteArray folder = baseFolder;
    while (folder.endsWith('/'))
        folder.chop(1);
    // "/data/photos//" gives "photos"; "/" is chopped to nothing and falls back to "racine".
    QByteArray name = ExtractFileName(folder);
    if (name.isEmpty())
        name = QByteArrayLiteral("racine");
    // This works on bytes, not characters: a UTF-8 "é" becomes two underscores. What remains is
    // ASCII, so the cut at 80 cannot split a character.
    for (char &c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!plain)
            c = '_';
    }
    return name.left(80);
}

} // namespace

QByteArray JournalFolder()
{
    const QByteArray suffix = QByteArrayLiteral("/ostrivanel-purge/journal/");
    // Only an absolute XDG folder counts, as the XDG rules say.
    const QByteArray stateHome = qgetenv("XDG_STATE_HOME");
    if (stateHome.startsWith('/'))
        return stateHome + suffix;
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return home + QByteArrayLiteral("/.local/state") + suffix;
    return {};
}

QByteArray JournalFileName(const QDateTime &start, const QString &kind,
                           const QByteArray &baseFolder)
{
    // The time has one-second resolution, so two runs of one kind on the same folder name within a
    // second get the same name.
    return start.toString(QStringLiteral("yyyyMMdd-HHmmss")).toUtf8() + '_' + kind.toUtf8() + '_' +
           safeName(baseFolder) + QByteArrayLiteral(".csv");
}

QList<QByteArray> PurgeJournalPaths(const QDateTime &start, const QByteArray &baseFolder, bool move,
                                    const QByteArray &backupFolder)
{
    const QByteArray folder = JournalFolder();
    if (folder.isEmpty())
        throw Exception(QStringLiteral(
            "Emplacement du journal inconnu : ni XDG_STATE_HOME ni HOME ne sont définis."));
    const QByteArray name = JournalFileName(start, QStringLiteral("purge"), baseFolder);
    QList<QByteArray> paths = {folder + name};
    if (move)
        paths.append(AddBackslash(backupFolder) + name);
    return paths;
}
