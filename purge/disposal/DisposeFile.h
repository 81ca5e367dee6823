#pragma once

#include <QByteArray>
#include <optional>

struct PurgeOptions;

// Where a move puts a file: below the backup folder, under the relative path
// the file has below the base folder. None when the file lies outside the
// base folder or its path climbs out with "..": such a file stays.
std::optional<QByteArray> DisposalTarget(const PurgeOptions &options, const QByteArray &filePath);

// Gets rid of one unreferenced file: deletes it, or, when the options ask for
// a move, moves it to its DisposalTarget. True when the file left its place;
// false leaves it there.
bool DisposeFile(const PurgeOptions &options, const QByteArray &filePath);
