#include "db/IniFile.h"

#include "common/FileSystem.h"
#include "db/AtomicFile.h"
#include "db/IntegerText.h"

#include <QFile>
#include <QList>
#include <array>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace {

// The profile functions see at most this many characters of a value.
constexpr qsizetype MaxValueLength = 2047;

// Windows-1252 at 0x80..0x9F; the five unassigned bytes map to the C1 controls
// of the same number, as Windows itself maps them.
constexpr std::array<char16_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString decode1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text.append(QChar(byte >= 0x80 && byte < 0xA0 ? Cp1252High[byte - 0x80] : char16_t(byte)));
    }
    return text;
}

std::optional<QByteArray> encode1252(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes.append(char(u));
            continue;
        }
        qsizetype index = 0;
        while (index < qsizetype(Cp1252High.size()) && Cp1252High[index] != u)
            ++index;
        if (index == qsizetype(Cp1252High.size()))
            return std::nullopt;
        bytes.append(char(0x80 + index));
    }
    return bytes;
}

const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

QByteArray trimmed(const QByteArray &bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
    return bytes.mid(begin, end - begin);
}

// Where the line that begins at pos ends: at its CR LF, LF or lone CR (as for
// the profile functions), or at the end of the file.
qsizetype lineEnd(const QByteArray &data, qsizetype pos)
{
    while (pos < data.size() && data[pos] != '\n' && data[pos] != '\r')
        ++pos;
    return pos;
}

// The line break that begins at pos: CR LF, LF, a lone CR, or none at the end.
QByteArray lineBreakAt(const QByteArray &data, qsizetype pos)
{
    if (pos >= data.size())
        return {};
    if (data[pos] == '\r' && pos + 1 < data.size() && data[pos + 1] == '\n')
        return QByteArrayLiteral("\r\n");
    return data.mid(pos, 1);
}

// One line of the file as the profile functions see it.
struct IniLine {
    enum Kind { Blank, Section, Key };
    Kind kind = Blank;
    qsizetype begin = 0;  // first byte of the line
    qsizetype end = 0;    // end of its text, before the line break
    qsizetype next = 0;   // first byte of the following line
    qsizetype keyEnd = 0; // end of the key name as written (Key lines)
    QByteArray name;      // section or key name, trimmed
    QByteArray value;     // Key lines: the trimmed value
};

// The parsed file: its bytes, lines, and how its names are encoded.
struct IniText {
    QByteArray bytes;
    QList<IniLine> lines;
    bool utf8 = false; // a file saved with a UTF-8 byte-order mark

    QString decode(const QByteArray &raw) const
    {
        return utf8 ? QString::fromUtf8(raw) : decode1252(raw);
    }
    std::optional<QByteArray> encode(const QString &text) const
    {
        if (utf8)
            return text.toUtf8();
        return encode1252(text);
    }
};

IniText parse(QByteArray bytes)
{
    IniText text;
    text.bytes = std::move(bytes);
    const QByteArray &data = text.bytes;
    qsizetype pos = 0;
    if (data.startsWith(Utf8Bom)) {
        text.utf8 = true;
        pos = Utf8Bom.size();
    }
    while (pos < data.size()) {
        IniLine line;
        line.begin = pos;
        line.end = lineEnd(data, pos);
        line.next = line.end + lineBreakAt(data, line.end).size();
        pos = line.next;

        const QByteArray content = trimmed(data.mid(line.begin, line.end - line.begin));
        if (content.isEmpty()) {
            text.lines.append(line);
            continue;
        }
        const qsizetype closing = content.lastIndexOf(']');
        if (content.startsWith('[') && closing > 0) {
            line.kind = IniLine::Section;
            line.name = trimmed(content.mid(1, closing - 1));
            text.lines.append(line);
            continue;
        }
        line.kind = IniLine::Key;
        qsizetype lead = line.begin;
        while (isBlank(data[lead]))
            ++lead;
        const qsizetype equals = content.indexOf('=');
        if (equals < 0) {
            line.name = content;
        } else {
            line.name = trimmed(content.left(equals));
            line.value = trimmed(content.mid(equals + 1));
        }
        line.keyEnd = lead + line.name.size();
        text.lines.append(line);
    }
    return text;
}

bool sameName(const IniText &text, const QByteArray &raw, const QString &wanted)
{
    return !wanted.isEmpty() && text.decode(raw).compare(wanted, Qt::CaseInsensitive) == 0;
}

// Index of the first line of that key in a section of that name, or -1.
qsizetype findKey(const IniText &text, const QString &section, const QString &key)
{
    bool inSection = false;
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        const IniLine &line = text.lines[i];
        if (line.kind == IniLine::Section)
            inSection = sameName(text, line.name, section);
        else if (inSection && line.kind == IniLine::Key && sameName(text, line.name, key))
            return i;
    }
    return -1;
}

// Index of the last non-blank line of the first section of that name (its
// header when it holds nothing), or -1 when there is no such section.
qsizetype findSectionEnd(const IniText &text, const QString &section)
{
    qsizetype last = -1;
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        const IniLine &line = text.lines[i];
        if (line.kind == IniLine::Section) {
            if (last >= 0)
                return last;
            if (sameName(text, line.name, section))
                last = i;
        } else if (last >= 0 && line.kind == IniLine::Key) {
            last = i;
        }
    }
    return last;
}

// The line break the file uses, that of its first line; CR LF when it has none.
QByteArray lineBreakOf(const QByteArray &bytes)
{
    const QByteArray first = lineBreakAt(bytes, lineEnd(bytes, 0));
    return first.isEmpty() ? QByteArrayLiteral("\r\n") : first;
}

} // namespace

IniFile::IniFile(QByteArray fileName) : m_fileName(std::move(fileName)) {}

QByteArray IniFile::actualPath() const
{
    const QByteArray found =
        FindFileNoCase(ExtractFilePath(m_fileName), ExtractFileName(m_fileName));
    return found.isEmpty() ? m_fileName : found;
}

QString IniFile::ReadString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const std::optional<QByteArray> bytes = ReadWholeFile(actualPath());
    if (!bytes)
        return defaultValue;
    const IniText text = parse(*bytes);
    const qsizetype index = findKey(text, section, key);
    if (index < 0)
        return defaultValue;
    QByteArray value = text.lines[index].value;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    if (value.isEmpty())
        return defaultValue;
    if (text.utf8)
        return QString::fromUtf8(value).left(MaxValueLength);
    return decode1252(value.left(MaxValueLength));
}

int IniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    const QString value = ReadString(section, key, QString());
    if (value.isEmpty())
        return defaultValue;
    return StrToIntDef(value, defaultValue);
}

void IniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    const QByteArray path = actualPath();
    const EIniFileException failure(
        QStringLiteral("Impossible d'écrire dans %1").arg(QFile::decodeName(path)));

    QByteArray bytes;
    struct stat info;
    if (stat(path.constData(), &info) == 0) {
        // Without the owner's write permission the file counts as read-only,
        // whoever runs the program.
        if (!S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0)
            throw failure;
        const std::optional<QByteArray> existing = ReadWholeFile(path);
        if (!existing)
            throw failure;
        bytes = *existing;
    }

    IniText text = parse(std::move(bytes));
    const QByteArray number = QByteArray::number(value);
    const QByteArray lineBreak = lineBreakOf(text.bytes);
    QByteArray &out = text.bytes;

    const qsizetype keyIndex = findKey(text, section, key);
    if (keyIndex >= 0) {
        const IniLine &line = text.lines[keyIndex];
        out.replace(line.keyEnd, line.end - line.keyEnd, '=' + number);
    } else {
        const std::optional<QByteArray> keyName = text.encode(key);
        if (!keyName || key.isEmpty() || keyName->contains('=') || keyName->contains('\n') ||
            keyName->contains('\r'))
            throw failure;
        const QByteArray keyLine = *keyName + '=' + number + lineBreak;
        const qsizetype sectionEnd = findSectionEnd(text, section);
        if (sectionEnd >= 0) {
            const IniLine &line = text.lines[sectionEnd];
            if (line.next == line.end) // the last line of the file has no line break
                out.insert(line.next, lineBreak + keyLine);
            else
                out.insert(line.next, keyLine);
        } else {
            const std::optional<QByteArray> sectionName = text.encode(section);
            if (!sectionName || section.isEmpty() || sectionName->contains(']') ||
                sectionName->contains('\n') || sectionName->contains('\r'))
                throw failure;
            if (!out.isEmpty() && !out.endsWith('\n') && !out.endsWith('\r'))
                out.append(lineBreak);
            out.append('[' + *sectionName + ']' + lineBreak + keyLine);
        }
    }

    if (!WriteFileAtomically(path, out))
        throw failure;
}
