#include "db/ParadoxFieldScan.h"

#include "db/ParadoxCodePage.h"
#include "db/Pxlib.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <cerrno>
#include <unistd.h>

namespace {

// Offsets in the header of a Paradox table file.
constexpr qsizetype kRecordSize = 0x00;
constexpr qsizetype kHeaderSize = 0x02;
constexpr qsizetype kFileType = 0x04;
constexpr qsizetype kMaxTableSize = 0x05;
constexpr qsizetype kNumRecords = 0x06;
constexpr qsizetype kFileBlocks = 0x0C;
constexpr qsizetype kFirstBlock = 0x0E;
constexpr qsizetype kNumFields = 0x21;
constexpr qsizetype kEncryption1 = 0x25;
constexpr qsizetype kFileVersionId = 0x39;
constexpr qsizetype kCommonHeaderEnd = 0x58;
constexpr qsizetype kEncryption2 = 0x5C;
constexpr qsizetype kDosCodePage = 0x6A;
constexpr qsizetype kDataHeaderEnd = 0x78;
constexpr int kBlockHeaderSize = 6;
constexpr qsizetype kMaxFieldNameLength = 298;

// Any read past the end of what was read means a file to leave alone.
struct Refused {};

class Bytes {
public:
    explicit Bytes(const QByteArray &bytes) : m_bytes(bytes) {}
    quint8 u8(qsizetype at) const
    {
        if (at < 0 || at >= m_bytes.size())
            throw Refused();
        return static_cast<quint8>(m_bytes[at]);
    }
    quint16 u16(qsizetype at) const { return static_cast<quint16>(u8(at) | (u8(at + 1) << 8)); }
    qint16 s16(qsizetype at) const { return static_cast<qint16>(u16(at)); }
    quint32 u32(qsizetype at) const
    {
        return static_cast<quint32>(u16(at)) | (static_cast<quint32>(u16(at + 2)) << 16);
    }

private:
    const QByteArray &m_bytes;
};

bool readAt(int fd, char *buffer, qsizetype count, qint64 offset)
{
    while (count > 0) {
        const ssize_t done = ::pread(fd, buffer, size_t(count), off_t(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        buffer += done;
        count -= done;
        offset += done;
    }
    return true;
}

// The byte length the table reader gives a field of that type, or 0 for a type it refuses.
int fieldLength(int type, int declared)
{
    switch (type) {
    case pxfAlpha:
    case pxfBytes:
        return declared >= 1 ? declared : 0;
    case pxfLogical:
        return declared == 1 ? 1 : 0;
    case pxfShort:
        return declared == 2 ? 2 : 0;
    case pxfDate:
    case pxfLong:
    case pxfTime:
    case pxfAutoInc:
        return declared == 4 ? 4 : 0;
    case pxfCurrency:
    case pxfNumber:
    case pxfTimestamp:
        return declared == 8 ? 8 : 0;
    case pxfMemoBLOb:
    case pxfBLOb:
    case pxfFmtMemoBLOb:
    case pxfOLE:
    case pxfGraphic:
        return declared >= 10 ? declared : 0;
    case pxfBCD:
        return declared <= 32 ? 17 : 0;
    default:
        return 0;
    }
}

// Fields the copy holds; the others (memos, blobs, raw bytes) it leaves out.
bool isCopied(int type)
{
    switch (type) {
    case pxfAlpha:
    case pxfDate:
    case pxfTime:
    case pxfTimestamp:
    case pxfBCD:
    case pxfShort:
    case pxfLong:
    case pxfAutoInc:
    case pxfLogical:
    case pxfNumber:
    case pxfCurrency:
        return true;
    default:
        return false;
    }
}

// SQLite, which holds the copy, compares names with ASCII letters folded only.
QString asciiLower(const QString &name)
{
    QString lower = name;
    for (QChar &c : lower) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return lower;
}

struct KeyField {
    int offset = 0;
    int length = 0;
    int codePage = 0;
};

struct Layout {
    int recordSize = 0;
    int headerSize = 0;
    int blockSize = 0;
    int numRecords = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    KeyField key;
};

Layout readLayout(int fd, qint64 fileSize, const QString &fieldName)
{
    if (fileSize < kCommonHeaderEnd)
        throw Refused();
    QByteArray start(kCommonHeaderEnd, '\0');
    if (!readAt(fd, start.data(), start.size(), 0))
        throw Refused();
    const int headerSize = Bytes(start).u16(kHeaderSize);
    if (headerSize < kCommonHeaderEnd || headerSize > fileSize)
        throw Refused();
    QByteArray header(headerSize, '\0');
    if (!readAt(fd, header.data(), header.size(), 0))
        throw Refused();
    const Bytes reader(header);

    Layout layout;
    layout.recordSize = reader.u16(kRecordSize);
    layout.headerSize = headerSize;
    const int fileType = reader.u8(kFileType);
    const int maxTableSize = reader.u8(kMaxTableSize);
    layout.numRecords = static_cast<qint32>(reader.u32(kNumRecords));
    layout.fileBlocks = reader.u16(kFileBlocks);
    layout.firstBlock = reader.u16(kFirstBlock);
    const int numFields = reader.s16(kNumFields);
    const int versionId = reader.u8(kFileVersionId);
    if (fileType != pxfFileTypIndexDB && fileType != pxfFileTypNonIndexDB)
        throw Refused();
    if (versionId < 3 || versionId > 12 || maxTableSize < 1 || maxTableSize > 32 ||
        layout.recordSize == 0 || layout.numRecords < 0 || numFields < 1 || numFields > 255)
        throw Refused();
    layout.blockSize = maxTableSize * 0x400;

    const bool hasDataHeader = versionId >= 5;
    const qsizetype fieldInfo = hasDataHeader ? kDataHeaderEnd : kCommonHeaderEnd;
    if (fieldInfo > headerSize)
        throw Refused();
    quint32 encryption = reader.u32(kEncryption1);
    if (encryption == 0xFF00FF00u) {
        if (!hasDataHeader)
            throw Refused();
        encryption = reader.u32(kEncryption2);
    }
    if (encryption != 0)
        throw Refused();
    int codePage = hasDataHeader ? reader.u16(kDosCodePage) : 0;
    if (codePage == 0)
        codePage = 437;
    if (!IsSupportedCodePage(codePage))
        throw Refused();

    QList<int> types;
    QList<int> offsets;
    QList<int> lengths;
    qsizetype at = fieldInfo;
    int recordSize = 0;
    for (int i = 0; i < numFields; ++i, at += 2) {
        if (at + 2 > headerSize)
            throw Refused();
        const int type = reader.u8(at);
        const int length = fieldLength(type, reader.u8(at + 1));
        if (length == 0)
            throw Refused();
        types.append(type);
        offsets.append(recordSize);
        lengths.append(length);
        recordSize += length;
    }
    if (recordSize != layout.recordSize)
        throw Refused();

    const qsizetype tableNameLength = versionId == 12 ? 261 : 79;
    at += 4 + qsizetype(numFields) * 4;
    const qsizetype tableNameEnd = header.indexOf('\0', at);
    if (at + tableNameLength > headerSize || tableNameEnd < 0 ||
        tableNameEnd >= at + tableNameLength)
        throw Refused();
    at += tableNameLength;

    const QString wanted = asciiLower(fieldName);
    QSet<QString> copiedNames;
    int keyIndex = -1;
    for (int i = 0; i < numFields; ++i) {
        const qsizetype end = at < headerSize ? header.indexOf('\0', at) : -1;
        if (end < 0 || end - at > kMaxFieldNameLength)
            throw Refused();
        const QString name = asciiLower(DecodeCodePage(header.mid(at, end - at), codePage));
        at = end + 1;
        if (!isCopied(types[i]))
            continue;
        // Two fields of one name make a copy that cannot be built.
        if (copiedNames.contains(name))
            throw Refused();
        copiedNames.insert(name);
        if (name == wanted)
            keyIndex = i;
    }
    if (keyIndex < 0 || types[keyIndex] != pxfAlpha)
        throw Refused();
    layout.key = {offsets[keyIndex], lengths[keyIndex], codePage};
    return layout;
}

} // namespace

bool ScanParadoxTextField(int fd, qint64 fileSize, const QString &field,
                          const std::function<void(const QString &)> &visit)
{
    try {
        const Layout layout = readLayout(fd, fileSize, field);
        const qint64 blocksInFile = (fileSize - layout.headerSize) / layout.blockSize;
        const int maxBytes = layout.blockSize - kBlockHeaderSize;
        QByteArray block(layout.blockSize, '\0');
        const Bytes reader(block);
        QSet<int> visited;
        qint64 records = 0;
        int number = layout.firstBlock;
        // The chain as the table reader follows it: at most fileBlocks blocks,
        // until a next block of 0, each used block full of whole records.
        for (int count = 0; count < layout.fileBlocks && number > 0; ++count) {
            if (number > blocksInFile || visited.contains(number))
                throw Refused();
            visited.insert(number);
            const qint64 offset = layout.headerSize + qint64(number - 1) * layout.blockSize;
            if (!readAt(fd, block.data(), block.size(), offset))
                throw Refused();
            const int used = reader.s16(4) + layout.recordSize;
            if (used < 0 || used > maxBytes || used % layout.recordSize != 0)
                throw Refused();
            for (int record = 0; record < used / layout.recordSize; ++record) {
                const char *value = block.constData() + kBlockHeaderSize +
                                    qsizetype(record) * layout.recordSize + layout.key.offset;
                qsizetype length = 0;
                while (length < layout.key.length && value[length] != '\0')
                    ++length;
                visit(length == 0
                          ? QString()
                          : DecodeCodePage(QByteArrayView(value, length), layout.key.codePage));
            }
            records += used / layout.recordSize;
            number = reader.u16(0);
        }
        return number == 0 && records == layout.numRecords;
    } catch (const Refused &) {
        return false;
    }
}
