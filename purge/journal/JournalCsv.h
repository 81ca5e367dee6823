#pragma once

#include "purge/journal/JournalEntry.h"

#include <QByteArray>
#include <QList>

// The header line of every journal and report, without its line end.
QByteArray JournalHeader();

// One CSV line (comma separator, fields quoted where needed, LF at the end).
QByteArray JournalLine(const JournalEntry &entry);

// The fields of one CSV record starting at position pos of text; pos moves
// past its line end. False when a quoted field is not closed, or when its
// closing quote is followed by anything but a comma or the line's end.
bool ReadCsvRecord(const QByteArray &text, qsizetype &pos, QList<QByteArray> &fields);
