#include "purge/journal/JournalReader.h"

#include "common/Exception.h"
#include "common/PathText.h"
#include "purge/journal/JournalCsv.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QList<JournalEntry> ReadJournal(const QByteArray &path)
{
    // By its bytes: the journal's own path need not be valid UTF-8.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw Exception(QStringLiteral("Impossible de lire le journal \"%1\" : %2")
                            .arg(PathText(path), systemError(error)));
    }
    QByteArray text;
    char block[65536];
    ssize_t got;
    while ((got = ::read(fd, block, sizeof block)) > 0)
        text.append(block, got);
    const int readError = errno;
    ::close(fd);
    if (got < 0)
        throw Exception(QStringLiteral("Impossible de lire le journal \"%1\" : %2")
                            .arg(PathText(path), systemError(readError)));
    const auto fault = [&](int line) {
        return Exception(QStringLiteral("Journal \"%1\" illisible à la ligne %2.")
                             .arg(PathText(path))
                             .arg(line));
    };
    qsizetype pos = 0;
    QList<QByteArray> fields;
    if (!ReadCsvRecord(text, pos, fields) || fields.join(',') != JournalHeader())
        throw fault(1);
    QList<JournalEntry> entries;
    int line = 1;
    while (pos < text.size()) {
        ++line;
        if (!ReadCsvRecord(text, pos, fields) || fields.size() != 7 || !fields[0].isValidUtf8() ||
            !fields[3].isValidUtf8() || !fields[4].isValidUtf8())
            throw fault(line);
        JournalEntry entry;
        entry.time = QDateTime::fromString(QString::fromUtf8(fields[0]), Qt::ISODateWithMs);
        entry.phase = QString::fromUtf8(fields[1]);
        entry.action = QString::fromUtf8(fields[2]);
        entry.source = PathFromText(QString::fromUtf8(fields[3]));
        entry.destination = entry.action == JournalAction::Kept
                                ? fields[4]
                                : PathFromText(QString::fromUtf8(fields[4]));
        bool sizeRead = true;
        entry.size = fields[5].isEmpty() ? -1 : fields[5].toLongLong(&sizeRead);
        entry.modified = QDateTime::fromString(QString::fromUtf8(fields[6]), Qt::ISODateWithMs);
        if (!sizeRead || !entry.time.isValid() || entry.source.isEmpty())
            throw fault(line);
        entries.append(entry);
    }
    return entries;
}
