#include "db/engine/LockFiles.h"

#include "common/Common.h"
#include "db/engine/LockFileProbe.h"

void RemoveLockFiles(const QByteArray &folder, const QList<QByteArray> &names)
{
    for (const QByteArray &name : names) {
        // Unlinking a held lock file would hand its lock to the next program
        // that creates the name again, while the holder still relies on it.
        const QByteArray path = folder + name;
        if (!LockFileHeld(path))
            DeleteIfExists(path);
    }
}
