#pragma once

#include "purge/journal/IntentState.h"

#include <QString>

// Why a file of a restore was not put back, as the terminal and the journal say it.
namespace RestoreReason {
inline const QString MissingFromBackup = QStringLiteral("absent de la sauvegarde");
inline const QString AlreadyInPlace = QStringLiteral("déjà en place");
inline const QString PlaceTaken = QStringLiteral("emplacement d'origine occupé");
inline const QString OutsideBase = QStringLiteral("hors de la base");
inline const QString OutsideBackup = QStringLiteral("hors du dossier de sauvegarde");
inline const QString UnreadableLine = QStringLiteral("ligne illisible");
inline const QString AccessDenied = QStringLiteral("accès refusé");
inline const QString DiskFull = QStringLiteral("disque plein");
inline const QString ReadOnly = QStringLiteral("système de fichiers en lecture seule");
inline const QString FolderInBackup = QStringLiteral("un dossier occupe la sauvegarde");
inline const QString FolderNotMade = QStringLiteral("dossier d'origine impossible à créer");
inline const QString MoveFailed = QStringLiteral("déplacement impossible");
inline const QString RemovalFailed = QStringLiteral("suppression impossible");
} // namespace RestoreReason

// The reason for a system error: the few an administrator meets in French,
// otherwise fallback followed by the system's own words.
QString RestoreErrorReason(int error, const QString &fallback);

// Why a move or removal from `from` (to `to`, which may be absent) failed,
// error being errno just after it: that error when it says, else what the
// two places show now (gone, taken, not writable, read-only, full).
QString RestoreFailureReason(int error, const FilePlace &from, const FilePlace &to,
                             const QString &fallback);
