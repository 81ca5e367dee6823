#include "purge/journal/JournalReader.h"

#include "common/Exception.h"
#include "common/FileDescriptor.h"
#include "common/PathText.h"
#include "purge/journal/JournalCsv.h"
#include "purge/journal/JournalTrust.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

Exception readError(const QByteArray &path, int error)
{
    return Exception(QStringLiteral("Impossible de lire le journal \"%1\" : %2")
                         .arg(PathText(path), systemError(error)));
}

Exception unreadableAt(const QByteArray &path, int line)
{
    return Exception(
        QStringLiteral("Journal \"%1\" illisible à la ligne %2.").arg(PathText(path)).arg(line));
}

// The whole content of an open file.
QByteArray readAll(int fd, const QByteArray &path)
{
    QByteArray text;
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw readError(path, errno);
        if (got == 0)
            return text;
        text.append(block, got);
    }
}

// Line ends between from and to: LF, CRLF and a lone CR each end one line,
// as the record reader takes them.
int lineEnds(const QByteArray &text, qsizetype from, qsizetype to)
{
    int ends = 0;
    for (qsizetype i = from; i < to; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++ends;
    }
    return ends;
}

// Just past the end of the physical line that starts at from.
qsizetype nextLine(const QByteArray &text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == '\n')
            return i + 1;
        if (text[i] == '\r')
            return i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1;
    }
    return text.size();
}

QDateTime timeOf(const QByteArray &field)
{
    return QDateTime::fromString(QString::fromUtf8(field), Qt::ISODateWithMs);
}

bool entryOf(const QList<QByteArray> &fields, JournalEntry &entry)
{
    if (fields.size() != 7)
        return false;
    for (qsizetype i = 0; i < 5; ++i) {
        if (!fields[i].isValidUtf8())
            return false;
    }
    entry.time = timeOf(fields[0]);
    entry.phase = QString::fromUtf8(fields[1]);
    entry.action = QString::fromUtf8(fields[2]);
    entry.source = PathFromText(QString::fromUtf8(fields[3]));
    entry.destination = JournalAction::DestinationIsText(entry.action)
                            ? fields[4]
                            : PathFromText(QString::fromUtf8(fields[4]));
    bool sizeRead = true;
    entry.size = fields[5].isEmpty() ? -1 : fields[5].toLongLong(&sizeRead);
    entry.modified = timeOf(fields[6]);
    return sizeRead && entry.size >= -1 && entry.time.isValid() && !entry.source.isEmpty() &&
           (fields[6].isEmpty() || entry.modified.isValid());
}

} // namespace

namespace {

// Reads text's records after its header, as ParseJournal does; when text is
// not the journal's last part, stops before a record that may go on in the
// next part. Returns where reading stopped.
qsizetype parseRecords(const QByteArray &text, const QByteArray &path, bool last,
                       const std::function<void(const JournalEntry &entry, int line)> &visit,
                       QList<int> &unreadable)
{
    qsizetype pos = text.startsWith(ByteOrderMark) ? ByteOrderMark.size() : 0;
    // A run stopped before its first line left an empty file: nothing was done.
    if (pos == text.size())
        return pos;
    QList<QByteArray> fields;
    qsizetype start = pos;
    if (!ReadCsvRecord(text, pos, fields) || fields.join(',') != JournalHeader())
        throw unreadableAt(path, 1);
    int line = 1 + lineEnds(text, start, pos);

    while (pos < text.size()) {
        start = pos;
        const int startLine = line;
        const bool read = ReadCsvRecord(text, pos, fields);
        // Cut by the part's end: a field, a quoted line end or the line's end
        // may follow in the next part.
        const bool reachedEnd = pos >= text.size() && (!read || !text.endsWith('\n'));
        if (!last && (reachedEnd || (!read && nextLine(text, start) >= text.size())))
            return start;
        if (read && fields.size() == 1 && fields.first().isEmpty()) {
            line += lineEnds(text, start, pos);
            continue;
        }
        JournalEntry entry;
        if (read && entryOf(fields, entry)) {
            visit(entry, startLine);
            line += lineEnds(text, start, pos);
            continue;
        }
        // Only this physical line is given up: a quote that a cut line left
        // open must not take the lines after it along.
        unreadable.append(startLine);
        pos = nextLine(text, start);
        line = startLine + 1;
    }
    return pos;
}

} // namespace

QList<int> ParseJournal(const QByteArray &text, const QByteArray &path,
                        const std::function<void(const JournalEntry &entry, int line)> &visit)
{
    QList<int> unreadable;
    parseRecords(text, path, true, visit, unreadable);
    return unreadable;
}

qsizetype ParseJournalPart(const QByteArray &text, const QByteArray &path, bool last,
                           const std::function<void(const JournalEntry &entry, int line)> &visit)
{
    QList<int> unreadable;
    return parseRecords(text, path, last, visit, unreadable);
}

JournalContent ParseJournal(const QByteArray &text, const QByteArray &path)
{
    JournalContent content;
    content.unreadableLines = ParseJournal(text, path, [&](const JournalEntry &entry, int line) {
        content.entries.append(entry);
        content.lines.append(line);
    });
    return content;
}

QList<JournalEntry> ReadJournal(const QByteArray &path)
{
    // By its bytes: the journal's own path need not be valid UTF-8.
    const FileDescriptor file(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (!file.isValid())
        throw readError(path, errno);
    const JournalContent content = ParseJournal(readAll(file.get(), path), path);
    if (!content.unreadableLines.isEmpty())
        throw unreadableAt(path, content.unreadableLines.first());
    return content.entries;
}

JournalContent ReadJournalToRestore(const QByteArray &path)
{
    // Judged and read through one descriptor: what is read is what was judged.
    const FileDescriptor file(
        ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info;
    if (!file.isValid() || ::fstat(file.get(), &info) != 0)
        throw readError(path, errno);
    const QString refusal = JournalTrustRefusal(path, info, ::geteuid());
    if (!refusal.isEmpty())
        throw Exception(refusal);
    return ParseJournal(readAll(file.get(), path), path);
}

namespace {

constexpr qsizetype kStreamBlock = 1 << 20;

} // namespace

JournalStream::JournalStream(const QByteArray &path) : m_path(path)
{
    m_file.adopt(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info;
    if (!m_file.isValid() || ::fstat(m_file.get(), &info) != 0)
        throw readError(path, errno);
    const QString refusal = JournalTrustRefusal(path, info, ::geteuid());
    if (!refusal.isEmpty())
        throw Exception(refusal);
    // The byte-order mark and the header, read whole.
    for (;;) {
        const bool more = fill();
        qsizetype pos = m_buffer.startsWith(ByteOrderMark) ? ByteOrderMark.size() : 0;
        if (pos == m_buffer.size() && m_end) {
            // An empty journal: nothing was done.
            m_firstOffset = m_offset = pos;
            m_pos = m_buffer.size();
            return;
        }
        QList<QByteArray> fields;
        const qsizetype start = pos;
        const bool read = ReadCsvRecord(m_buffer, pos, fields);
        if (pos >= m_buffer.size() && !m_end && more)
            continue;
        if (!read || fields.join(',') != JournalHeader())
            throw unreadableAt(path, 1);
        m_line = m_firstLine = 1 + lineEnds(m_buffer, start, pos);
        m_pos = pos;
        m_firstOffset = pos;
        return;
    }
}

bool JournalStream::fill()
{
    if (m_end)
        return false;
    // What was read goes; what is left of a record stays.
    m_offset += m_pos;
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    const qsizetype kept = m_buffer.size();
    m_buffer.resize(kept + kStreamBlock);
    for (;;) {
        const ssize_t got = ::pread(m_file.get(), m_buffer.data() + kept, size_t(kStreamBlock),
                                    off_t(m_offset + kept));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw readError(m_path, errno);
        m_buffer.resize(kept + got);
        if (got == 0)
            m_end = true;
        return got > 0;
    }
}

void JournalStream::rewind()
{
    m_buffer.clear();
    m_offset = m_firstOffset;
    m_pos = 0;
    m_end = false;
    m_line = m_firstLine;
}

bool JournalStream::next(JournalEntry &entry, int &line)
{
    QList<QByteArray> fields;
    for (;;) {
        if (m_pos >= m_buffer.size() && !fill())
            return false;
        const qsizetype start = m_pos;
        const int startLine = m_line;
        qsizetype pos = start;
        const bool read = ReadCsvRecord(m_buffer, pos, fields);
        // The record may go on in the next block.
        if (pos >= m_buffer.size() && !m_end) {
            fill();
            continue;
        }
        if (read && fields.size() == 1 && fields.first().isEmpty()) {
            m_line += lineEnds(m_buffer, start, pos);
            m_pos = pos;
            continue;
        }
        if (read && entryOf(fields, entry)) {
            m_line += lineEnds(m_buffer, start, pos);
            m_pos = pos;
            line = startLine;
            return true;
        }
        // Only this physical line is given up.
        const qsizetype after = nextLine(m_buffer, start);
        if (after >= m_buffer.size() && !m_end) {
            fill();
            continue;
        }
        if (startLine > m_furthestLine)
            m_unreadable.append(startLine);
        m_furthestLine = std::max(m_furthestLine, startLine);
        m_pos = after;
        m_line = startLine + 1;
    }
}
