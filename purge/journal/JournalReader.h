#pragma once

#include "common/FileDescriptor.h"
#include "purge/journal/JournalEntry.h"

#include <QByteArray>
#include <QList>
#include <functional>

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

// The same, each readable entry handed to visit with its line as it is read,
// none kept; returns the damaged lines.
QList<int> ParseJournal(const QByteArray &text, const QByteArray &path,
                        const std::function<void(const JournalEntry &entry, int line)> &visit);

// The same over a journal read in parts, each behind the header: entries are
// read as one reading of the whole would read them. Unless last, a record
// that may go on in the next part is left to it: returns where in text the
// part's unread records start, for the next part to begin with.
qsizetype ParseJournalPart(const QByteArray &text, const QByteArray &path, bool last,
                           const std::function<void(const JournalEntry &entry, int line)> &visit);

// Reads a journal whole: raises Exception with a French message naming the
// file and line at the first line that cannot be read.
QList<JournalEntry> ReadJournal(const QByteArray &path);

// Reads a journal that is to say what to move: the file is refused as a whole
// (Exception, with how to put it right) when JournalTrustRefusal refuses it;
// otherwise whatever can be read of it is, as ParseJournal does.
JournalContent ReadJournalToRestore(const QByteArray &path);

// A journal that is to say what to move, read a record at a time through one
// descriptor, so that a journal of any length takes little memory; it may be
// read again from its start. Judged as ReadJournalToRestore judges it, and
// its header checked, when it is opened (Exception otherwise).
class JournalStream {
public:
    explicit JournalStream(const QByteArray &path);
    JournalStream(const JournalStream &) = delete;
    JournalStream &operator=(const JournalStream &) = delete;

    // The next readable entry and the line it starts on, in an editor's
    // count; false at the end. Damaged lines are passed over and listed.
    bool next(JournalEntry &entry, int &line);
    // Back to the first entry; the damaged lines stay listed once.
    void rewind();
    // The damaged lines met so far.
    const QList<int> &unreadableLines() const { return m_unreadable; }

private:
    bool fill();

    QByteArray m_path;
    FileDescriptor m_file;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_end = false;
    int m_line = 1;
    // Bytes and lines that the header takes, where each pass starts.
    qint64 m_firstOffset = 0;
    int m_firstLine = 1;
    qint64 m_offset = 0;
    QList<int> m_unreadable;
    int m_furthestLine = 0;
};
