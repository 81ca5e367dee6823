/*
 * Decides whether a purge may start from the choices made, and words the messages that go with
 * that decision. CheckPurgeOptions stops at the first failed test and PurgeCheckText turns its
 * result into a sentence. Both backup folder tests rest on splitExisting, which climbs to the
 * nearest level on disk, so that a folder not yet made can still be judged. Nothing is kept
 * between calls, and only CheckPurgeOptions creates folders.
 */
#include "purge/PurgeChecks.h"

#include "common/Common.h"
#include "common/FileSystem.h"
#include "common/IsFolder.h"
#include "db/engine/BaseInUse.h"
#include "purge/DocumentFolderLinks.h"
#include "purge/PurgeOptions.h"
#include "purge/PurgePhase.h"

#include <QList>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool exists(const QByteArray &path)
{
    struct stat info;
    // lstat does not follow links: a link whose target is gone still exists here, so splitExisting
    // stops at it instead of taking its name for a missing one.
    return ::lstat(path.constData(), &info) == 0;
}

// The path split into its nearest existing level and the missing names below
// it; false when a missing name is "..", which cannot be resolved without the
// folder existing.
bool splitExisting(const QByteArray &folder, QByteArray &existing, QList<QByteArray> &missing)
{
    QByteArray path = folder;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    if (path.isEmpty())
        return false;
    if (!path.startsWith('/')) {
        path = AbsolutePath(path);
        if (!path.startsWith('/'))
            return false;
    }
    missing.clear();
    // With only /srv on disk, /srv/a/./b leaves existing at /srv and missing as a, b. Names come
    // off the end and go in front, which keeps them in path order.
    while (!exists(path)) {
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray name = path.mid(slash + 1);
        if (name == "..")
            return false;
        if (!name.isEmpty() && name != ".")
            missing.prepend(name);
        // A slash at 0 means that the parent is the root; left(0) would give an empty path
        // instead.
        path = slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
    }
    existing = path;
    return true;
}

} // namespace

QByteArray ResolvedFolder(const QByteArray &folder)
{
    QByteArray existing;
    QList<QByteArray> missing;
    if (!splitExisting(folder, existing, missing))
        return {};
    QByteArray resolved = RealPath(existing);
    if (resolved.isEmpty())
        return {};
    for (const QByteArray &name : missing)
        resolved = AddBackslash(resolved) + name;
    return resolved;
}

bool CanCreateFolder(const QByteArray &folder)
{
    QByteArray existing;
    QList<QByteArray> missing;
    if (!splitExisting(folder, existing, missing))
        return false;
    if (!IsFolder(existing).ok())
        return false;
    // Adding an entry to a folder takes both write and search permission on it. When no level is
    // missing, neither is asked for.
    return missing.isEmpty() || ::access(existing.constData(), W_OK | X_OK) == 0;
}

bool LiesInDocumentFolder(const QByteArray &folder, const QByteArray &baseFolder)
{
    const QByteArray target = ResolvedFolder(folder);
    if (target.isEmpty())
        return true;
    for (const QByteArray &name : DocumentFolderNames()) {
        const QByteArray documents = RealPath(AddBackslash(baseFolder) + name);
        // The added separator keeps siblings apart: /base/Docs2 does not lie in /base/Docs. A
        // document folder without a real path is passed over.
        if (!documents.isEmpty() &&
            (target == documents || target.startsWith(AddBackslash(documents))))
            return true;
    }
    return false;
}

PurgeCheck CheckPurgeOptions(const PurgeOptions &options, bool createBackupFolder)
{
    if (!options.choices.any())
        return PurgeCheck::NothingChosen;
    // A deleting run ends its checks here, so an empty or wrong backup folder does not hold it up.
    if (!options.move)
        return PurgeCheck::Passed;
    if (options.backupFolder.isEmpty())
        return PurgeCheck::NoBackupFolder;
    const bool available = createBackupFolder ? ForceDirectories(options.backupFolder)
                                              : CanCreateFolder(options.backupFolder);
    if (!available || LiesInDocumentFolder(options.backupFolder, options.baseFolder))
        return PurgeCheck::BadBackupFolder;
    return PurgeCheck::Passed;
}

QString PurgeCheckText(PurgeCheck check)
{
    switch (check) {
    case PurgeCheck::Passed:
        break;
    case PurgeCheck::NothingChosen:
        return QStringLiteral("Veuillez préciser les éléments à supprimer.");
    case PurgeCheck::NoBackupFolder:
        return QStringLiteral("Veuillez préciser le dossier de sauvegarde.");
    case PurgeCheck::BadBackupFolder:
        return QStringLiteral("Veuillez préciser un dossier de sauvegarde correct.");
    }
    return {};
}

QString PurgeConfirmationText()
{
    return QStringLiteral("Attention ! Vous allez supprimer les fichiers \"inexploités\" "
                          "présents dans la base sélectionnée. Voulez-vous continuer ?");
}

QString PurgeConfirmationText(const PurgeOptions &options)
{
    QString text = PurgeConfirmationText();
    // Each link adds a paragraph of its own; without links the question stays as it is.
    for (const DocumentFolderLink &link : DocumentFolderLinks(options.choices, options.baseFolder))
        text += QStringLiteral("\n\n") + link.text;
    return text;
}

QString BaseInUseWarning(const QList<QByteArray> &heldFiles)
{
    return BaseInUseText(heldFiles) +
           QStringLiteral(" Un document enregistré pendant la purge pourrait être pris pour un "
                          "fichier inutilisé\u00a0: demandez aux autres postes de fermer "
                          "l'application avant de purger.");
}
