#pragma once

#include "purge/PurgeSettings.h"

#include <QByteArray>

// Gets rid of one unreferenced file: deletes it, or, when the settings ask for
// a move, moves it below the backup folder under the relative path it had below
// the base folder. True when the file left its place; false leaves it there.
bool DisposeFile(const PurgeSettings &settings, const QByteArray &filePath);
