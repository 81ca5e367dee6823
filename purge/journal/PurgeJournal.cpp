/*
 * Turns purge entries into CSV records and back while keeping the exact bytes of the paths, and
 * chooses where those records are kept. Going out, JournalWriter creates its files on first use
 * and sends each the line that JournalLine built, with paths escaped first and CSV quoting applied
 * after. Coming back, ReadJournal undoes this in reverse: records are split and unquoted, then the
 * escapes are decoded. Both directions share the header text, the order of the fields and the
 * escape form, so a change on one side needs its match on the other.
 */
#include "purge/journal/PurgeJournal.h"

#include "common/Common.h"
#include "common/Exception.h"
#include "common/FileSystem.h"

#include <QStringList>
#include <QTimeZone>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

// ReadJournal refuses a file whose first record differs from this, so changing it shuts out the
// journals already written.
const QByteArray Header = QByteArrayLiteral("time,phase,action,source,destination,size,modified");

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Length of the valid UTF-8 sequence at position i, or 0.
qsizetype utf8Length(const QByteArray &bytes, qsizetype i)
{
    // Through unsigned char, as a plain char may be signed and bytes from 0x80 up would then
    // compare as negative.
    const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    qsizetype length = 0;
    unsigned int minimum = 0;
    unsigned int code = 0;
    if (lead < 0x80)
        return 1;
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only start an overlong one,
    // so two-byte leads begin at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the path is invalid, and the check keeps the loop below
    // inside the array.
    if (i + length > bytes.size())
        return 0;
    for (qsizetype k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: for C3 A9 the code goes from 0x03 to (0x03 << 6) |
        // 0x29 = 0xE9, which is é.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses overlong forms, surrogates and codes past the Unicode range. E0 80 80, for example,
    // gives code 0, below the 0x800 that three bytes must reach.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

QByteArray hexEscape(unsigned char byte)
{
    // toUpper touches the digits only; the x stays lowercase, which is what the decoder looks for.
    // Byte 0x0A gives \x0A.
    return QByteArrayLiteral("\\x") + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
}

QByteArray csvField(const QByteArray &field)
{
    // Line breaks count too: a file name may hold one, and unquoted it would split the record in
    // two.
    if (!field.contains(',') && !field.contains('"') && !field.contains('\n') &&
        !field.contains('\r'))
        return field;
    QByteArray quoted = field;
    quoted.replace('"', QByteArrayLiteral("\"\""));
    return '"' + quoted + '"';
}

QByteArray timeText(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    // With a fixed offset in place of local time, the text carries that offset, such as +02:00,
    // and names the same instant when read in another time zone.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs).toUtf8();
}

// The fields of one CSV record starting at position pos; pos moves past its
// line end. False when a quoted field is not closed.
bool readRecord(const QByteArray &text, qsizetype &pos, QList<QByteArray> &fields)
{
    fields.clear();
    QByteArray field;
    bool quoted = false;
    bool wasQuoted = false;
    while (pos < text.size()) {
        const char c = text[pos];
        if (quoted) {
            if (c == '"') {
                // A doubled quote stands for one quote and a single one closes the field, so "a
                // ""b""" reads as a "b". Commas and line breaks met before the close are plain
                // content.
                if (pos + 1 < text.size() && text[pos + 1] == '"') {
                    field += '"';
                    pos += 2;
                    continue;
                }
                quoted = false;
                ++pos;
                continue;
            }
            field += c;
            ++pos;
            continue;
        }
        // Opens a quoted field only at its start; further in, a quote is an ordinary character.
        if (c == '"' && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
            ++pos;
            continue;
        }
        if (c == ',') {
            fields.append(field);
            field.clear();
            wasQuoted = false;
            ++pos;
            continue;
        }
        if (c == '\n' || c == '\r') {
            // CR LF is passed over as one line end, otherwise the LF would start an empty record.
            pos += (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
            fields.append(field);
            return true;
        }
        field += c;
        ++pos;
    }
    // The text ended inside quotes, so the record is cut short. An unquoted last field without a
    // line end is still accepted.
    if (quoted)
        return false;
    fields.append(field);
    return true;
}

QByteArray safeName(const QByteArray &baseFolder)
{
    QByteArray folder = baseFolder;
    // Without this, /srv/base/ would have an empty last name. The root itself becomes empty here
    // and takes the fixed name below.
    while (folder.endsWith('/'))
        folder.chop(1);
    QByteArray name = ExtractFileName(folder);
    if (name.isEmpty())
        name = QByteArrayLiteral("racine");
    for (char &c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        // Works byte by byte, so an é, two bytes in UTF-8, becomes two underscores.
        if (!plain)
            c = '_';
    }
    // Cut after the replacement, when one byte is one character, so no character can be split.
    return name.left(80);
}

} // namespace

QByteArray JournalHeader()
{
    return Header;
}

QString JournalPathText(const QByteArray &path)
{
    QByteArray text;
    for (qsizetype i = 0; i < path.size();) {
        const char c = path[i];
        // Only a backslash that the decoder would take for an escape is escaped. A name holding
        // the literal text \x41 is written \x5Cx41, which decodes to \x41 and not to A; other
        // backslashes stay as they are.
        if (c == '\\' && i + 3 < path.size() && path[i + 1] == 'x' && isHex(path[i + 2]) &&
            isHex(path[i + 3])) {
            text += hexEscape('\\');
            ++i;
            continue;
        }
        const qsizetype length = utf8Length(path, i);
        if (length == 0) {
            text += hexEscape(static_cast<unsigned char>(c));
            // Moves on by one byte only, as a valid sequence may start right after the bad one.
            ++i;
            continue;
        }
        text += path.mid(i, length);
        i += length;
    }
    return QString::fromUtf8(text);
}

QByteArray JournalPathBytes(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    for (qsizetype i = 0; i < utf8.size();) {
        if (utf8[i] == '\\' && i + 3 < utf8.size() && utf8[i + 1] == 'x' && isHex(utf8[i + 2]) &&
            isHex(utf8[i + 3])) {
            bytes += static_cast<char>(utf8.mid(i + 2, 2).toInt(nullptr, 16));
            // Skips the whole escape, so a decoded backslash is never read again as the start of
            // another one.
            i += 4;
            continue;
        }
        bytes += utf8[i];
        ++i;
    }
    return bytes;
}

QByteArray JournalLine(const JournalEntry &entry)
{
    // The reason of a kept file is a text of ours, not a path.
    const QByteArray destination = entry.action == JournalAction::Kept
                                       ? entry.destination
                                       : JournalPathText(entry.destination).toUtf8();
    // The order must follow Header and the indexes used in ReadJournal. An unknown size is left
    // empty, while an empty file gets 0, so the two stay distinct.
    const QList<QByteArray> fields = {
        timeText(entry.time),
        entry.phase.toUtf8(),
        entry.action.toUtf8(),
        JournalPathText(entry.source).toUtf8(),
        destination,
        entry.size < 0 ? QByteArray() : QByteArray::number(entry.size),
        timeText(entry.modified),
    };
    QList<QByteArray> quoted;
    for (const QByteArray &field : fields)
        quoted.append(csvField(field));
    return quoted.join(',') + '\n';
}

QList<JournalEntry> ReadJournal(const QByteArray &path)
{
    // By its bytes: the journal's own path need not be valid UTF-8.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw Exception(QStringLiteral("Impossible de lire le journal \"%1\" : %2")
                            .arg(JournalPathText(path), systemError(error)));
    }
    // Read whole before parsing, since a quoted field may run across blocks.
    QByteArray text;
    char block[65536];
    ssize_t got;
    while ((got = ::read(fd, block, sizeof block)) > 0)
        text.append(block, got);
    // Taken before close, which may change errno.
    const int readError = errno;
    ::close(fd);
    if (got < 0)
        throw Exception(QStringLiteral("Impossible de lire le journal \"%1\" : %2")
                            .arg(JournalPathText(path), systemError(readError)));
    const auto fault = [&](int line) {
        return Exception(QStringLiteral("Journal \"%1\" illisible à la ligne %2.")
                             .arg(JournalPathText(path))
                             .arg(line));
    };
    qsizetype pos = 0;
    QList<QByteArray> fields;
    if (!readRecord(text, pos, fields) || fields.join(',') != Header)
        throw fault(1);
    QList<JournalEntry> entries;
    int line = 1;
    while (pos < text.size()) {
        ++line;
        // Converting invalid UTF-8 to QString would replace the bad bytes and lose the path.
        // JournalPathText escapes such bytes, so a raw one means the line is damaged.
        if (!readRecord(text, pos, fields) || fields.size() != 7 || !fields[0].isValidUtf8() ||
            !fields[3].isValidUtf8() || !fields[4].isValidUtf8())
            throw fault(line);
        JournalEntry entry;
        entry.time = QDateTime::fromString(QString::fromUtf8(fields[0]), Qt::ISODateWithMs);
        entry.phase = QString::fromUtf8(fields[1]);
        entry.action = QString::fromUtf8(fields[2]);
        entry.source = JournalPathBytes(QString::fromUtf8(fields[3]));
        // The reason of a kept file was written without escapes, so it must not be decoded either.
        entry.destination = entry.action == JournalAction::Kept
                                ? fields[4]
                                : JournalPathBytes(QString::fromUtf8(fields[4]));
        bool sizeRead = true;
        entry.size = fields[5].isEmpty() ? -1 : fields[5].toLongLong(&sizeRead);
        entry.modified = QDateTime::fromString(QString::fromUtf8(fields[6]), Qt::ISODateWithMs);
        // An invalid modification time is let through because it stands for unknown, but an entry
        // needs its own time and a source. One bad record fails the whole read, so callers never
        // get a partial list.
        if (!sizeRead || !entry.time.isValid() || entry.source.isEmpty())
            throw fault(line);
        entries.append(entry);
    }
    return entries;
}

QByteArray JournalFolder()
{
    const QByteArray suffix = QByteArrayLiteral("/ostrivanel-purge/journal/");
    // Only an absolute XDG folder counts, as the XDG rules say.
    const QByteArray stateHome = qgetenv("XDG_STATE_HOME");
    if (stateHome.startsWith('/'))
        return stateHome + suffix;
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return home + QByteArrayLiteral("/.local/state") + suffix;
    return {};
}

QByteArray JournalFileName(const QDateTime &start, const QString &kind,
                           const QByteArray &baseFolder)
{
    // A purge of /srv/Base A/ gives a name ending in _purge_Base_A.csv. JournalWriter relies on
    // the four characters of .csv when it numbers a name.
    return start.toString(QStringLiteral("yyyyMMdd-HHmmss")).toUtf8() + '_' + kind.toUtf8() + '_' +
           safeName(baseFolder) + QByteArrayLiteral(".csv");
}

QList<QByteArray> PurgeJournalPaths(const QDateTime &start, const QByteArray &baseFolder, bool move,
                                    const QByteArray &backupFolder)
{
    const QByteArray folder = JournalFolder();
    if (folder.isEmpty())
        throw Exception(QStringLiteral(
            "Emplacement du journal inconnu : ni XDG_STATE_HOME ni HOME ne sont définis."));
    const QByteArray name = JournalFileName(start, QStringLiteral("purge"), baseFolder);
    // The journal folder comes first because the writer takes the first path as the main one. The
    // copy starts from the same file name.
    QList<QByteArray> paths = {folder + name};
    if (move)
        paths.append(AddBackslash(backupFolder) + name);
    return paths;
}

JournalWriter::JournalWriter(QList<QByteArray> paths, Existing existing)
    : m_paths(std::move(paths)), m_existing(existing)
{
}

JournalWriter::~JournalWriter()
{
    for (const File &file : std::as_const(m_files))
        ::close(file.fd);
}

void JournalWriter::open()
{
    // Lets write call this for every line, while the files are created only once.
    if (isOpen())
        return;
    for (const QByteArray &path : std::as_const(m_paths)) {
        ForceDirectories(ExtractFilePath(path));
        int fd = -1;
        QByteArray actual = path;
        if (m_existing == Existing::Replace) {
            fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        } else {
            for (int number = 1; number < 1000; ++number) {
                // The last four characters are dropped and put back after the number: run.csv is
                // followed by run-2.csv, then run-3.csv, up to run-999.csv.
                if (number > 1)
                    actual = path.left(path.size() - 4) + '-' + QByteArray::number(number) +
                             QByteArrayLiteral(".csv");
                fd = ::open(actual.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd >= 0 || errno != EEXIST)
                    break;
            }
        }
        if (fd < 0) {
            const int error = errno;
            throw Exception(QStringLiteral("Impossible de créer le journal \"%1\" : %2")
                                .arg(JournalPathText(actual), systemError(error)));
        }
        // Recorded under the name really obtained, and before the header is written, so the
        // destructor closes it even if that write throws.
        m_files.append({fd, actual});
        const QByteArray header = Header + '\n';
        if (::write(fd, header.constData(), size_t(header.size())) != header.size()) {
            const int error = errno;
            throw Exception(QStringLiteral("Impossible d'écrire le journal \"%1\" : %2")
                                .arg(JournalPathText(actual), systemError(error)));
        }
    }
}

void JournalWriter::write(const JournalEntry &entry)
{
    open();
    const QByteArray line = JournalLine(entry);
    for (const File &file : std::as_const(m_files)) {
        // Unbuffered, line by line: a run killed later still has the record of this file.
        if (::write(file.fd, line.constData(), size_t(line.size())) != line.size()) {
            const int error = errno;
            throw Exception(QStringLiteral("Impossible d'écrire le journal \"%1\" : %2")
                                .arg(JournalPathText(file.path), systemError(error)));
        }
    }
}

QList<QByteArray> JournalWriter::writtenPaths() const
{
    QList<QByteArray> paths;
    for (const File &file : m_files)
        paths.append(file.path);
    return paths;
}
