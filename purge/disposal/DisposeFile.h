#pragma once

#include "common/FileResult.h"

#include <QByteArray>
#include <fcntl.h>
#include <optional>

struct PurgeOptions;
struct stat;

// Where a move puts a file (name in folder, which ends with the separator):
// below the backup folder, under the relative path the file has below the
// base folder. None when the file lies outside the base folder or its path
// climbs out with "..": such a file stays.
std::optional<QByteArray> DisposalTarget(const PurgeOptions &options, const QByteArray &folder,
                                         const QByteArray &name);

// Gets rid of one unreferenced file whose status (lstat) is info: deletes it,
// or, when the options ask for a move, moves it to its DisposalTarget. Says
// why when the file stays where it is: ChangedMeanwhile when, looked at
// right before it goes, it is no longer that file untouched. openFolder, when
// given, is folder, open: a deletion then names the file in it.
FileResult DisposeOf(const PurgeOptions &options, const QByteArray &folder, const QByteArray &name,
                     const struct stat &info, int openFolder = AT_FDCWD);
