/*
 * Words why a restore step failed: RestoreFailureReason settles success, a taken place and a
 * missing file, and passes other positive errors to RestoreErrorReason.
 */
#include "purge/restore/RestoreReason.h"

namespace {

// Reasons that say all an administrator needs, without the failed step.
bool speaksForItself(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case ENOSPC:
    case EDQUOT:
    case EROFS:
        return true;
    default:
        return false;
    }
}

} // namespace

QString RestoreErrorReason(int error, const QString &fallback)
{
    if (error == 0)
        return fallback;
    if (speaksForItself(error))
        return SystemErrorText(error);
    return fallback + QStringLiteral("\u00A0: ") + SystemErrorText(error);
}

QString RestoreFailureReason(FileResult result, const QString &fallback)
{
    switch (result.error) {
    // Success gives an empty string, whereas RestoreErrorReason answers 0 with fallback.
    case 0:
        return {};
    case FileResult::TargetExists:
        return RestoreReason::PlaceTaken;
    case ENOENT:
        return RestoreReason::MissingFromBackup;
    default:
        break;
    }
    // EACCES yields the system's words alone, EIO puts them after fallback.
    if (result.error > 0)
        return RestoreErrorReason(result.error, fallback);
    // Negative codes are not errno values, so FileResultText words them.
    return fallback + QStringLiteral("\u00A0: ") + FileResultText(result);
}
