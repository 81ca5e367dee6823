#include "purge/journal/JournalReader.h"

#include "common/Exception.h"
#include "common/FileDescriptor.h"
#include "common/PathText.h"
#include "purge/journal/JournalCsv.h"
#include "purge/journal/JournalTrust.h"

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

JournalContent ParseJournal(const QByteArray &text, const QByteArray &path)
{
    qsizetype pos = text.startsWith(ByteOrderMark) ? ByteOrderMark.size() : 0;
    // A run stopped before its first line left an empty file: nothing was done.
    if (pos == text.size())
        return {};
    QList<QByteArray> fields;
    qsizetype start = pos;
    if (!ReadCsvRecord(text, pos, fields) || fields.join(',') != JournalHeader())
        throw unreadableAt(path, 1);
    int line = 1 + lineEnds(text, start, pos);

    JournalContent content;
    while (pos < text.size()) {
        start = pos;
        const int startLine = line;
        const bool read = ReadCsvRecord(text, pos, fields);
        if (read && fields.size() == 1 && fields.first().isEmpty()) {
            line += lineEnds(text, start, pos);
            continue;
        }
        JournalEntry entry;
        if (read && entryOf(fields, entry)) {
            content.entries.append(entry);
            content.lines.append(startLine);
            line += lineEnds(text, start, pos);
            continue;
        }
        // Only this physical line is given up: a quote that a cut line left
        // open must not take the lines after it along.
        content.unreadableLines.append(startLine);
        pos = nextLine(text, start);
        line = startLine + 1;
    }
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
