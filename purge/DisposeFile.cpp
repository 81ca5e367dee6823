#include "purge/DisposeFile.h"

#include "common/FileSystem.h"
#include "purge/MoveFile.h"

bool DisposeFile(const PurgeSettings &settings, const QByteArray &filePath)
{
    if (!settings.moveFlag()) {
        return DeleteFile(filePath);
    }

    const QByteArray baseFolder = settings.baseFolder();
    const QByteArray backupFolder = settings.backupFolder();
    const QByteArray folderPart = ExtractFilePath(filePath);
    // Only a file below the base folder has a relative path to reproduce, and a
    // path that climbs out with ".." could land anywhere: such a file stays.
    if (backupFolder.isEmpty() || !baseFolder.endsWith('/') || !folderPart.startsWith(baseFolder)) {
        return false;
    }
    // The relative part keeps the separator that ends the base folder, and
    // ends with one.
    const QByteArray relativePart = folderPart.mid(baseFolder.size() - 1);
    if (relativePart.contains("/../")) {
        return false;
    }
    const QByteArray targetFolder = backupFolder.endsWith('/') ? backupFolder + relativePart.mid(1)
                                                               : backupFolder + relativePart;
    if (!ForceDirectories(targetFolder)) {
        return false;
    }
    return MoveFileNoReplace(filePath, targetFolder + ExtractFileName(filePath));
}
