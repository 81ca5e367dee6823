#pragma once

#include <QString>
#include <functional>

// Reads one text (Alpha) field of every record of a Paradox table straight
// from its open file, block by block, so that a table of any size is read in
// little memory and without copying it. The file is checked on the way as the
// table reader checks it. Returns false, having perhaps called visit for some
// records already, when the file is one that the table reader would refuse or
// read otherwise (a damaged file, an unsupported code page, a field that is
// missing or not Alpha): the caller then leaves the table to the table reader,
// which raises the right error or copies the table.
bool ScanParadoxTextField(int fd, qint64 fileSize, const QString &field,
                          const std::function<void(const QString &)> &visit);
