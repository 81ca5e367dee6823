/*
 * Checks each folder of the chosen phases, keeps those that are symbolic links, and resolves each
 * one for a French sentence naming where it leads.
 */
#include "purge/DocumentFolderLinks.h"

#include "purge/PurgeOptions.h"
#include "purge/PurgePhase.h"

#include <QFile>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

QList<DocumentFolderLink> DocumentFolderLinks(const PurgeChoices &choices,
                                              const QByteArray &baseFolder)
{
    QList<DocumentFolderLink> links;
    for (const PhaseDescription &phase : ChosenPhases(choices)) {
        for (const QByteArray &name : phase.folders) {
            const QByteArray folder = baseFolder + name;
            struct stat info;
            // lstat describes the link itself, where stat would describe its target. A name that
            // does not exist is passed over like an ordinary folder.
            if (::lstat(folder.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
                continue;
            char resolved[PATH_MAX];
            // realpath fails on a dangling or circular link: target then stays empty, and the link
            // is still listed, with the words for a folder that cannot be found.
            const QByteArray target =
                ::realpath(folder.constData(), resolved) ? QByteArray(resolved) : QByteArray();
            const QString shown =
                target.isEmpty()
                    ? QStringLiteral("un dossier introuvable")
                    : QStringLiteral("\u00ab\u00a0%1\u00a0\u00bb").arg(QFile::decodeName(target));
            links.append(
                {folder, target,
                 QStringLiteral("Le dossier \u00ab\u00a0%1\u00a0\u00bb est un lien vers %2.")
                     .arg(QString::fromUtf8(name), shown),
                 phase.journalName});
        }
    }
    return links;
}
