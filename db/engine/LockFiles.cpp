#include "db/engine/LockFiles.h"

#include "common/Common.h"

void RemoveLockFiles(const QByteArray &folder, const QList<QByteArray> &names)
{
    for (const QByteArray &name : names)
        DeleteIfExists(folder + name);
}
