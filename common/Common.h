#pragma once

#include <QByteArray>

// Brings a folder path into the form the whole program uses: empty, or ending
// with the separator, so that a name can be appended directly.
QByteArray AddBackslash(const QByteArray &path);

// Counts, recursively, the files whose names match pattern (an empty or blank
// pattern counts like "*.*"). A folder that cannot be read counts 0.
int CountFiles(const QByteArray &folder, const QByteArray &pattern);

// Deletes the file when one is there; never fails and reports nothing.
void DeleteIfExists(const QByteArray &filePath);
