#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// What a scan made of a table file.
enum class FieldScan {
    Scanned,  // every record read
    Declined, // a table the scan leaves to the table reader: a field that is
              // missing or not Alpha, a code page it cannot read
    Refused   // a file the table reader refuses too (damaged)
};

// Reads one text (Alpha) field of every record of a Paradox table straight
// from its open file, block by block, so that a table of any size is read
// without copying it. visit is called with each value, decoded, in record
// order (an empty value as a null string), as its block is read, so that no
// more than one block is held. The file is checked on the way as the table
// reader checks it, every value of every other field the reader decodes
// included, so that both refuse the same files: a scan that gives Refused may
// have visited some values first, which then do not count.
FieldScan ScanParadoxTextField(int fd, qint64 fileSize, const QString &field,
                               const std::function<void(const QString &)> &visit);
