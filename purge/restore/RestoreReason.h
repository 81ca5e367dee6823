#pragma once

#include "common/FileResult.h"
#include "common/SystemErrorText.h"

#include <QString>
#include <cerrno>

// Why a file of a restore was not put back, as the terminal and the journal say it.
namespace RestoreReason {
inline const QString MissingFromBackup = QStringLiteral("absent de la sauvegarde");
inline const QString AlreadyInPlace = QStringLiteral("déjà en place");
inline const QString PlaceTaken = QStringLiteral("emplacement d'origine occupé");
inline const QString OutsideBase = QStringLiteral("hors de la base");
inline const QString OutsideBackup = QStringLiteral("hors du dossier de sauvegarde");
inline const QString UnreadableLine = QStringLiteral("ligne illisible");
inline const QString AccessDenied = SystemErrorText(EACCES);
inline const QString DiskFull = SystemErrorText(ENOSPC);
inline const QString ReadOnly = SystemErrorText(EROFS);
inline const QString FolderInBackup = QStringLiteral("un dossier occupe la sauvegarde");
inline const QString FolderNotMade = QStringLiteral("dossier d'origine impossible à créer");
inline const QString MoveFailed = QStringLiteral("déplacement impossible");
inline const QString RemovalFailed = QStringLiteral("suppression impossible");
} // namespace RestoreReason

// The reason for the system error of the one call that failed: the few an
// administrator acts on (no right, disk full, read-only) on their own,
// otherwise fallback followed by the error's words.
QString RestoreErrorReason(int error, const QString &fallback);

// Why a move or removal of a file of the backup failed, from the step's own
// result: its place taken, the file gone from the backup, or the reason as
// RestoreErrorReason says it (our own refusals likewise after fallback).
QString RestoreFailureReason(FileResult result, const QString &fallback);
