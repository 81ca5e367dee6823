#pragma once

#include "common/FileSystem.h"
#include "purge/disposal/DisposeFile.h"
#include "purge/disposal/FileDisposal.h"

#include <QByteArray>
#include <QString>
#include <sys/stat.h>

// One file that nothing can save any more, handed to a disposal as a walk of
// phase (its journal name) would hand it. True when it left its place.
inline bool DisposeOne(FileDisposal &disposal, const QByteArray &filePath, const QString &phase)
{
    const Candidate file{ExtractFilePath(filePath), ExtractFileName(filePath), QString(), phase};
    return disposal.disposeOf({file}, [](qsizetype) { return Confirmation::Unreferenced; })
        .value(0, false);
}

// One file deleted or moved as the options say, looked at first as a walk
// would. True when it left its place.
inline bool DisposeFile(const PurgeOptions &options, const QByteArray &filePath)
{
    struct stat info;
    return !filePath.isEmpty() && ::lstat(filePath.constData(), &info) == 0 &&
           DisposeOf(options, ExtractFilePath(filePath), ExtractFileName(filePath), info).ok();
}
