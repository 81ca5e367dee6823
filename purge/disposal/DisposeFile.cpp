#include "purge/disposal/DisposeFile.h"

#include "common/FileSystem.h"
#include "purge/PurgeOptions.h"
#include "purge/disposal/MoveFile.h"

std::optional<QByteArray> DisposalTarget(const PurgeOptions &options, const QByteArray &filePath)
{
    const QByteArray &baseFolder = options.baseFolder;
    const QByteArray &backupFolder = options.backupFolder;
    const QByteArray folderPart = ExtractFilePath(filePath);
    if (backupFolder.isEmpty() || !baseFolder.endsWith('/') || !folderPart.startsWith(baseFolder))
        return std::nullopt;
    // The relative part keeps the separator that ends the base folder, and
    // ends with one.
    const QByteArray relativePart = folderPart.mid(baseFolder.size() - 1);
    if (relativePart.contains("/../"))
        return std::nullopt;
    const QByteArray targetFolder = backupFolder.endsWith('/') ? backupFolder + relativePart.mid(1)
                                                               : backupFolder + relativePart;
    return targetFolder + ExtractFileName(filePath);
}

bool DisposeFile(const PurgeOptions &options, const QByteArray &filePath)
{
    if (!options.move)
        return DeleteFile(filePath);
    const std::optional<QByteArray> target = DisposalTarget(options, filePath);
    if (!target || !ForceDirectories(ExtractFilePath(*target)))
        return false;
    return MoveFileNoReplace(filePath, *target);
}
