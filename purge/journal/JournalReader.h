#pragma once

#include "purge/journal/JournalEntry.h"

#include <QByteArray>
#include <QList>

// What could be read of a journal.
struct JournalContent {
    QList<JournalEntry> entries;
    // The line on which each entry starts, in an editor's count: physical
    // lines, the header being line 1, a quoted field that spans lines
    // counting each of them.
    QList<int> lines;
    // Damaged lines that were skipped, in the same count.
    QList<int> unreadableLines;
};

// Reads the text of a journal written by JournalWriter, or saved again by an
// editor: a UTF-8 byte-order mark and CRLF line ends are accepted, blank lines
// ignored; an empty file is an empty journal (a run stopped before its first
// line). Otherwise the header must be recognised, else Exception naming line
// 1 of path (which only names the journal in messages). A damaged line is skipped
// and listed; reading goes on at the next line.
JournalContent ParseJournal(const QByteArray &text, const QByteArray &path);

// Reads a journal whole: raises Exception with a French message naming the
// file and line at the first line that cannot be read.
QList<JournalEntry> ReadJournal(const QByteArray &path);

// Reads a journal that is to say what to move: the file is refused as a whole
// (Exception, with how to put it right) when JournalTrustRefusal refuses it;
// otherwise whatever can be read of it is, as ParseJournal does.
JournalContent ReadJournalToRestore(const QByteArray &path);
