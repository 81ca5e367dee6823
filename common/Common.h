#pragma once

#include "common/AddBackslash.h"

#include <QByteArray>

// Counts, recursively, the files whose names match pattern (an empty or blank
// pattern counts like "*.*"). A folder that cannot be read counts 0.
int CountFiles(const QByteArray &folder, const QByteArray &pattern);

// Deletes the file when one is there; never fails and reports nothing.
void DeleteIfExists(const QByteArray &filePath);
