#pragma once

#include "common/AddBackslash.h"

#include <QByteArray>

class FolderListings;

// Counts, recursively, the files whose names match pattern (an empty or blank
// pattern counts like "*.*"). A folder that cannot be read counts 0.
// With listings, each folder is read from the disk only the first time.
int CountFiles(const QByteArray &folder, const QByteArray &pattern,
               FolderListings *listings = nullptr);

// Deletes the file when one is there; never fails and reports nothing.
void DeleteIfExists(const QByteArray &filePath);
