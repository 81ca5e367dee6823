#include "db/paradox/ParadoxLayout.h"

#include "common/CodePageText.h"
#include "db/paradox/ParadoxLanguageDriver.h"
#include "db/paradox/Pxlib.h"

#include <QSet>
#include <algorithm>

namespace {

// Offsets in the common header of a Paradox file.
constexpr qsizetype kRecordSize = 0x00;
constexpr qsizetype kHeaderSize = 0x02;
constexpr qsizetype kFileType = 0x04;
constexpr qsizetype kMaxTableSize = 0x05;
constexpr qsizetype kNumRecords = 0x06;
constexpr qsizetype kFileBlocks = 0x0C;
constexpr qsizetype kFirstBlock = 0x0E;
constexpr qsizetype kNumFields = 0x21;
constexpr qsizetype kEncryption1 = 0x25;
constexpr qsizetype kSortOrder = 0x29;
constexpr qsizetype kFileVersionId = 0x39;
constexpr qsizetype kCommonHeaderEnd = 0x58;
// The data header that versions 4 to 7 add after it.
constexpr qsizetype kEncryption2 = 0x5C;
constexpr qsizetype kDosCodePage = 0x6A;
constexpr qsizetype kDataHeaderEnd = 0x78;

constexpr int kBlockHeaderSize = 6;
// pxlib reads field names into a buffer of that many bytes.
constexpr qsizetype kMaxFieldNameLength = 298;
// Language driver names are short; anything longer is not one.
constexpr qsizetype kMaxDriverNameLength = 31;

ParadoxFormatError formatError(const QString &detail)
{
    return ParadoxFormatError{detail};
}

class ByteReader {
public:
    explicit ByteReader(const QByteArray &bytes) : m_bytes(bytes) {}

    quint8 u8(qsizetype at) const
    {
        if (at < 0 || at + 1 > m_bytes.size())
            throw formatError(QStringLiteral("fichier tronqué"));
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

// The byte length pxlib gives a field of that type, or 0 for a type it does not know.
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
        // pxlib always reads 17 bytes; the declared size is the number of decimals.
        return declared <= 32 ? 17 : 0;
    default:
        return 0;
    }
}

int blockU16(const char *block, int at)
{
    return static_cast<quint8>(block[at]) | (static_cast<quint8>(block[at + 1]) << 8);
}

} // namespace

ParadoxLayout CheckParadoxHeader(const QByteArray &fileStart, qint64 fileSize)
{
    const ByteReader reader(fileStart);
    if (fileStart.size() < kCommonHeaderEnd)
        throw formatError(QStringLiteral("fichier tronqué"));

    ParadoxLayout layout;
    layout.recordSize = reader.u16(kRecordSize);
    layout.headerSize = reader.u16(kHeaderSize);
    const int fileType = reader.u8(kFileType);
    const int maxTableSize = reader.u8(kMaxTableSize);
    layout.numRecords = static_cast<qint32>(reader.u32(kNumRecords));
    layout.fileBlocks = reader.u16(kFileBlocks);
    layout.firstBlock = reader.u16(kFirstBlock);
    const int numFields = reader.s16(kNumFields);
    const int versionId = reader.u8(kFileVersionId);
    layout.sortOrder = reader.u8(kSortOrder);
    const int headerSize = layout.headerSize;

    if (fileType != pxfFileTypIndexDB && fileType != pxfFileTypNonIndexDB)
        throw formatError(QStringLiteral("ce n'est pas un fichier de table"));
    if (versionId < 3 || versionId > 12)
        throw formatError(QStringLiteral("version de fichier inconnue"));
    if (maxTableSize < 1 || maxTableSize > 32 || layout.recordSize == 0 || headerSize == 0 ||
        headerSize > fileSize || layout.numRecords < 0 || numFields < 1 || numFields > 255)
        throw formatError(QStringLiteral("en-tête incorrect"));
    layout.blockSize = maxTableSize * 0x400;

    // pxlib reads the data header from version 4 on (its numbers 5 to 12).
    const bool hasDataHeader = versionId >= 5;
    const qsizetype fieldInfo = hasDataHeader ? kDataHeaderEnd : kCommonHeaderEnd;
    if (fieldInfo > headerSize)
        throw formatError(QStringLiteral("en-tête incorrect"));
    quint32 encryption = reader.u32(kEncryption1);
    if (encryption == 0xFF00FF00u) {
        if (!hasDataHeader)
            throw formatError(QStringLiteral("en-tête incorrect"));
        encryption = reader.u32(kEncryption2);
    }
    if (encryption != 0)
        throw formatError(QStringLiteral("table protégée par mot de passe"));
    // Tables older than version 4 record no code page.
    layout.codePage = hasDataHeader ? reader.u16(kDosCodePage) : 0;

    qsizetype at = fieldInfo;
    int recordSize = 0;
    for (int i = 0; i < numFields; ++i, at += 2) {
        if (at + 2 > headerSize)
            throw formatError(QStringLiteral("description des champs incorrecte"));
        ParadoxFieldLayout field;
        field.type = reader.u8(at);
        field.declared = reader.u8(at + 1);
        field.length = fieldLength(field.type, field.declared);
        if (field.length == 0)
            throw formatError(QStringLiteral("description des champs incorrecte"));
        field.offset = recordSize;
        recordSize += field.length;
        layout.fields.append(field);
    }
    if (recordSize != layout.recordSize)
        throw formatError(QStringLiteral("taille d'enregistrement incorrecte"));

    // Table-name pointer, one pointer per field name, then the table name itself.
    const qsizetype tableNameLength = versionId == 12 ? 261 : 79;
    at += 4 + qsizetype(numFields) * 4;
    // pxlib copies the table name as a C string: it must end within its area.
    if (at + tableNameLength > headerSize || fileStart.indexOf('\0', at) < 0 ||
        fileStart.indexOf('\0', at) >= at + tableNameLength)
        throw formatError(QStringLiteral("nom de table incorrect"));
    at += tableNameLength;
    for (ParadoxFieldLayout &field : layout.fields) {
        const qsizetype end = at < headerSize ? fileStart.indexOf('\0', at) : -1;
        if (end < 0 || end >= headerSize || end - at > kMaxFieldNameLength)
            throw formatError(QStringLiteral("noms des champs incorrects"));
        field.name = fileStart.mid(at, end - at);
        at = end + 1;
    }
    // The field numbers, then the language driver's name; older tables may
    // hold neither, so nothing here refuses the table.
    at += qsizetype(numFields) * 2;
    const qsizetype driverEnd = at < headerSize ? fileStart.indexOf('\0', at) : -1;
    if (driverEnd > at && driverEnd < headerSize && driverEnd - at <= kMaxDriverNameLength) {
        const QByteArray driver = fileStart.mid(at, driverEnd - at);
        const bool printable = std::all_of(driver.cbegin(), driver.cend(),
                                           [](char c) { return c >= 0x20 && c < 0x7F; });
        if (printable)
            layout.languageDriver = driver;
    }
    return layout;
}

std::optional<int> ParadoxTextCodePage(const ParadoxLayout &layout, QString *problem)
{
    if (layout.codePage != 0 && IsKnownCodePage(layout.codePage))
        return layout.codePage;
    if (!layout.languageDriver.isEmpty()) {
        const std::optional<int> driverPage = LanguageDriverCodePage(layout.languageDriver);
        if (driverPage && IsKnownCodePage(*driverPage))
            return driverPage;
    }
    if (layout.codePage != 0) {
        *problem = QStringLiteral("Page de code %1 non prise en charge").arg(layout.codePage);
        return std::nullopt;
    }
    if (!layout.languageDriver.isEmpty()) {
        *problem = QStringLiteral("Pilote de langue %1 non pris en charge")
                       .arg(QString::fromLatin1(layout.languageDriver));
        return std::nullopt;
    }
    if (const std::optional<int> sortPage = SortOrderCodePage(layout.sortOrder))
        return sortPage;
    // Reading the text in a wrong code page would make names that match no file.
    *problem = QStringLiteral("Pilote de langue non indiqué, ordre de tri %1 inconnu")
                   .arg(layout.sortOrder);
    return std::nullopt;
}

void WalkParadoxBlocks(const ParadoxLayout &layout, qint64 fileSize,
                       const std::function<const char *(qint64 offset, int length)> &readBlock,
                       const std::function<void(const char *records, int count)> &visitRecords)
{
    // The file holds every block the header counts, the last one perhaps
    // short, and nothing beyond: a file cut, or still being written, does not.
    const qint64 blocksEnd = layout.headerSize + qint64(layout.fileBlocks) * layout.blockSize;
    const qint64 shortestSize =
        layout.fileBlocks > 0 ? blocksEnd - layout.blockSize + kBlockHeaderSize : blocksEnd;
    if (fileSize < shortestSize)
        throw formatError(QStringLiteral("chaînage des blocs incorrect"));
    if (fileSize > blocksEnd)
        throw formatError(QStringLiteral("fichier plus long que ses blocs"));
    const int maxBytes = layout.blockSize - kBlockHeaderSize;
    QSet<int> visited;
    qint64 records = 0;
    int number = layout.firstBlock;
    // The same walk as pxlib's: at most fileBlocks blocks, until a next block
    // of 0, each used block full of whole records.
    for (int count = 0; count < layout.fileBlocks && number > 0; ++count) {
        const qint64 start = layout.headerSize + qint64(number - 1) * layout.blockSize;
        if (start + kBlockHeaderSize > fileSize || visited.contains(number))
            throw formatError(QStringLiteral("chaînage des blocs incorrect"));
        visited.insert(number);
        const int length = int(std::min<qint64>(layout.blockSize, fileSize - start));
        const char *block = readBlock(start, length);
        const int used = static_cast<qint16>(blockU16(block, 4)) + layout.recordSize;
        if (used < 0 || used > maxBytes || used % layout.recordSize != 0)
            throw formatError(QStringLiteral("bloc de données %1 incorrect").arg(number));
        // Some writers leave the last block short: its records must still lie in the file.
        if (kBlockHeaderSize + used > length)
            throw formatError(QStringLiteral("chaînage des blocs incorrect"));
        if (visitRecords)
            visitRecords(block + kBlockHeaderSize, used / layout.recordSize);
        records += used / layout.recordSize;
        number = blockU16(block, 0);
    }
    // pxlib follows a longer chain without bound: it must end where the count does.
    if (number != 0)
        throw formatError(QStringLiteral("chaînage des blocs incorrect"));
    if (records != layout.numRecords)
        throw formatError(QStringLiteral("nombre d'enregistrements incorrect"));
}

QString AsciiLower(const QString &name)
{
    QString lower = name;
    for (QChar &c : lower) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return lower;
}
