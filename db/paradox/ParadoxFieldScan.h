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

// The values of one field as a scan read them, not yet decoded.
struct ScannedValues {
    int codePage = 0;
    QByteArray bytes; // each value's bytes, each followed by a zero byte
};

// Reads one text (Alpha) field of every record of a Paradox table straight
// from its open file, block by block, so that a table of any size is read
// without copying it; values holds the field's bytes only. The file is
// checked on the way as the table reader checks it, every value of every
// other field the reader decodes included, so that both refuse the same
// files. values is filled only when the scan gives Scanned.
FieldScan ScanParadoxTextField(int fd, qint64 fileSize, const QString &field,
                               ScannedValues &values);

// Calls visit with each value, decoded, in record order; an empty value as a
// null string.
void VisitScannedValues(const ScannedValues &values,
                        const std::function<void(const QString &)> &visit);
