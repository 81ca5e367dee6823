/*
 * Turns the bytes of a Paradox table file into columns and rows of QVariant, in two passes.
 * checkLayout first follows the header, the field descriptions and the block chain itself and
 * throws CorruptTable at an inconsistency. Only then does readWithPxlib open a private copy of the
 * same bytes with pxlib, compare pxlib's view with the checked layout and decode record after
 * record. Values are decoded here from the raw record bytes, except BCD, which goes through pxlib.
 * ReadParadoxTable joins the passes and turns CorruptTable into EDatabaseError.
 */
#include "db/ParadoxReader.h"

#include "db/DatabaseError.h"
#include "db/ParadoxCodePage.h"
#include "db/Pxlib.h"

#include <QDate>
#include <QSet>
#include <QTime>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

// Offsets in the common header of a Paradox file.
constexpr qsizetype kRecordSize = 0x00;
constexpr qsizetype kHeaderSize = 0x02;
constexpr qsizetype kFileType = 0x04;
// Despite the name, checkLayout uses this byte as the block size in units of 1024 bytes: 4 means
// blocks of 4096 bytes.
constexpr qsizetype kMaxTableSize = 0x05;
constexpr qsizetype kNumRecords = 0x06;
constexpr qsizetype kFileBlocks = 0x0C;
constexpr qsizetype kFirstBlock = 0x0E;
constexpr qsizetype kNumFields = 0x21;
constexpr qsizetype kEncryption1 = 0x25;
constexpr qsizetype kFileVersionId = 0x39;
constexpr qsizetype kCommonHeaderEnd = 0x58;
// The data header that versions 4 to 7 add after it.
constexpr qsizetype kEncryption2 = 0x5C;
constexpr qsizetype kDosCodePage = 0x6A;
constexpr qsizetype kDataHeaderEnd = 0x78;

// Within these bytes checkBlocks reads the number of the next block at offset 0 and, at offset 4,
// the signed position of the last record.
constexpr int kBlockHeaderSize = 6;
// pxlib reads field names into a buffer of that many bytes.
constexpr qsizetype kMaxFieldNameLength = 298;
// Days between the start of the Julian day count and 1 January of year 1.
constexpr long kSdnOffset = 1721425;
constexpr double kMillisecondsPerDay = 86400000.0;

// Carries the reason up to ReadParadoxTable, which adds the table name; an empty detail is shown
// there as "illisible".
class CorruptTable {
public:
    explicit CorruptTable(QString detail) : detail(std::move(detail)) {}
    QString detail;
};

// Little-endian reads, each checked against the end of the data. It keeps a reference, so the byte
// array must outlive the reader.
class ByteReader {
public:
    explicit ByteReader(const QByteArray &bytes) : m_bytes(bytes) {}

    quint8 u8(qsizetype at) const
    {
        check(at, 1);
        return static_cast<quint8>(m_bytes[at]);
    }
    quint16 u16(qsizetype at) const { return static_cast<quint16>(u8(at) | (u8(at + 1) << 8)); }
    // The same two bytes taken as signed: 0xFFEC gives -20, which checkBlocks needs for an empty
    // block.
    qint16 s16(qsizetype at) const { return static_cast<qint16>(u16(at)); }
    quint32 u32(qsizetype at) const
    {
        return static_cast<quint32>(u16(at)) | (static_cast<quint32>(u16(at + 2)) << 16);
    }

private:
    void check(qsizetype at, qsizetype count) const
    {
        if (at < 0 || at + count > m_bytes.size())
            throw CorruptTable(QStringLiteral("fichier tronqué"));
    }

    const QByteArray &m_bytes;
};

struct FieldLayout {
    int type = 0;
    int length = 0;
    QByteArray name;
};

// What checkLayout has verified; readWithPxlib compares pxlib's own figures with it before
// trusting any offset.
struct FileLayout {
    int recordSize = 0;
    int numRecords = 0;
    int codePage = 0;
    QList<FieldLayout> fields;
};

// The byte length pxlib gives a field of that type, or 0 for a type it does not know.
int fieldLength(int type, int declared)
{
    // A declared size that does not fit its type gives 0 as well, and checkLayout then rejects the
    // table: a wrong length would shift every field after it.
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

void checkBlocks(const ByteReader &reader, qsizetype fileSize, int headerSize, int blockSize,
                 int fileBlocks, int firstBlock, const FileLayout &layout)
{
    // The division drops an incomplete block at the end. With a header of 2048 bytes, blocks of
    // 2048 and a file of 7000, only blocks 1 and 2 can be referred to.
    const qsizetype blocksInFile = (fileSize - headerSize) / blockSize;
    const int maxBytes = blockSize - kBlockHeaderSize;
    // A block met twice means the chain loops, which would count its records again.
    QSet<int> visited;
    qint64 records = 0;
    int block = firstBlock;
    // The same walk as pxlib's: at most fileBlocks blocks, until a next block of 0.
    for (int count = 0; count < fileBlocks && block > 0; ++count) {
        if (block > blocksInFile || visited.contains(block))
            throw CorruptTable(QStringLiteral("chaînage des blocs incorrect"));
        visited.insert(block);
        // Blocks are numbered from 1, right after the header: with a header of 2048 bytes and
        // blocks of 4096, block 3 starts at 10240.
        const qsizetype start = headerSize + qsizetype(block - 1) * blockSize;
        // The stored number is where the last record starts, so one record length is added to get
        // the bytes in use. With records of 20 bytes, 40 means 60 bytes and three records, while
        // -20 means 0 bytes, an empty block.
        const int used = reader.s16(start + 4) + layout.recordSize;
        if (used < 0 || used > maxBytes || used % layout.recordSize != 0)
            throw CorruptTable(QStringLiteral("bloc de données %1 incorrect").arg(block));
        records += used / layout.recordSize;
        block = reader.u16(start);
    }
    // pxlib follows a longer chain without bound: it must end where the count does.
    if (block != 0)
        throw CorruptTable(QStringLiteral("chaînage des blocs incorrect"));
    // The header's count sizes the row list and bounds the reading loop later, so it must equal
    // what the blocks really hold.
    if (records != layout.numRecords)
        throw CorruptTable(QStringLiteral("nombre d'enregistrements incorrect"));
}

// The order of the checks matters: each size is validated before it serves as an offset, a divisor
// or a loop bound further down.
FileLayout checkLayout(const QByteArray &bytes)
{
    const ByteReader reader(bytes);
    const qsizetype size = bytes.size();
    if (size < kCommonHeaderEnd)
        throw CorruptTable(QStringLiteral("fichier tronqué"));

    FileLayout layout;
    layout.recordSize = reader.u16(kRecordSize);
    const int headerSize = reader.u16(kHeaderSize);
    const int fileType = reader.u8(kFileType);
    const int maxTableSize = reader.u8(kMaxTableSize);
    // Taken as signed, so a count of 0x80000000 or more turns negative and is refused below.
    layout.numRecords = static_cast<qint32>(reader.u32(kNumRecords));
    const int fileBlocks = reader.u16(kFileBlocks);
    const int firstBlock = reader.u16(kFirstBlock);
    const int numFields = reader.s16(kNumFields);
    const int versionId = reader.u8(kFileVersionId);

    if (fileType != pxfFileTypIndexDB && fileType != pxfFileTypNonIndexDB)
        throw CorruptTable(QStringLiteral("ce n'est pas un fichier de table"));
    if (versionId < 3 || versionId > 12)
        throw CorruptTable(QStringLiteral("version de fichier inconnue"));
    // Zero for the record size or the block size would become a division by zero in checkBlocks.
    if (maxTableSize < 1 || maxTableSize > 32 || layout.recordSize == 0 || headerSize == 0 ||
        headerSize > size || layout.numRecords < 0 || numFields < 1 || numFields > 255)
        throw CorruptTable(QStringLiteral("en-tête incorrect"));

    // pxlib reads the data header from version 4 on (its numbers 5 to 12).
    const bool hasDataHeader = versionId >= 5;
    const qsizetype fieldInfo = hasDataHeader ? kDataHeaderEnd : kCommonHeaderEnd;
    if (fieldInfo > headerSize)
        throw CorruptTable(QStringLiteral("en-tête incorrect"));
    quint32 encryption = reader.u32(kEncryption1);
    // This value says that the field to look at is the second one, in the data header, so a file
    // without that header cannot carry it.
    if (encryption == 0xFF00FF00u) {
        if (!hasDataHeader)
            throw CorruptTable(QStringLiteral("en-tête incorrect"));
        encryption = reader.u32(kEncryption2);
    }
    if (encryption != 0)
        throw CorruptTable(QStringLiteral("table protégée par mot de passe"));
    // Tables older than version 4 record no code page: they are DOS tables.
    layout.codePage = hasDataHeader ? reader.u16(kDosCodePage) : 0;
    if (layout.codePage == 0)
        layout.codePage = 437;

    qsizetype at = fieldInfo;
    int recordSize = 0;
    // Each field is described by two bytes, its type and its declared size. The names come later
    // in the header and are filled in by the second loop.
    for (int i = 0; i < numFields; ++i, at += 2) {
        if (at + 2 > headerSize)
            throw CorruptTable(QStringLiteral("description des champs incorrecte"));
        FieldLayout field;
        field.type = reader.u8(at);
        field.length = fieldLength(field.type, reader.u8(at + 1));
        if (field.length == 0)
            throw CorruptTable(QStringLiteral("description des champs incorrecte"));
        recordSize += field.length;
        layout.fields.append(field);
    }
    // Field offsets are running sums of these lengths, so the sum must fill the record exactly, or
    // decoding would read the wrong bytes.
    if (recordSize != layout.recordSize)
        throw CorruptTable(QStringLiteral("taille d'enregistrement incorrecte"));

    // Table-name pointer, one pointer per field name, then the table name itself.
    const qsizetype tableNameLength = versionId == 12 ? 261 : 79;
    // With three fields this skips 4 + 12 = 16 bytes; the pointers themselves are not used.
    at += 4 + qsizetype(numFields) * 4;
    // pxlib copies the table name as a C string: it must end within its area.
    if (at + tableNameLength > headerSize || bytes.indexOf('\0', at) < 0 ||
        bytes.indexOf('\0', at) >= at + tableNameLength)
        throw CorruptTable(QStringLiteral("nom de table incorrect"));
    at += tableNameLength;
    for (FieldLayout &field : layout.fields) {
        // The names follow one another, each ended by a zero byte. indexOf searches the whole
        // file, hence the test that the end found still lies within the header.
        const qsizetype end = at < headerSize ? bytes.indexOf('\0', at) : -1;
        if (end < 0 || end >= headerSize || end - at > kMaxFieldNameLength)
            throw CorruptTable(QStringLiteral("noms des champs incorrects"));
        field.name = bytes.mid(at, end - at);
        at = end + 1;
    }

    // Comes last because it divides by the block and record sizes validated above.
    checkBlocks(reader, size, headerSize, maxTableSize * 0x400, fileBlocks, firstBlock, layout);
    return layout;
}

// Collects pxlib's messages instead of letting its default handler print them.
void collectError(pxdoc_t *, int type, const char *message, void *data)
{
    // Warnings are dropped. Of several errors the last one wins, and it becomes the detail of the
    // exception when opening fails.
    if (type == PX_Warning || !data)
        return;
    auto *last = static_cast<std::string *>(data);
    *last = message ? message : "";
}

struct PxDocDeleter {
    void operator()(pxdoc_t *doc) const { PX_delete(doc); }
};
using PxDoc = std::unique_ptr<pxdoc_t, PxDocDeleter>;

// Closes the stream only as long as no document has taken it over.
struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};

// Dates, times and timestamps count as text because they are decoded to ISO strings, and BCD
// because it arrives as decimal text.
ParadoxColumn::Kind kindOf(int type)
{
    switch (type) {
    case pxfAlpha:
    case pxfDate:
    case pxfTime:
    case pxfTimestamp:
    case pxfBCD:
        return ParadoxColumn::Kind::Text;
    case pxfShort:
    case pxfLong:
    case pxfAutoInc:
    case pxfLogical:
        return ParadoxColumn::Kind::Integer;
    case pxfNumber:
    case pxfCurrency:
        return ParadoxColumn::Kind::Real;
    default:
        // Memos, blobs and raw bytes live partly in other files: not copied.
        return ParadoxColumn::Kind::Unsupported;
    }
}

QDate dateFromDays(long days)
{
    int year = 0;
    int month = 0;
    int day = 0;
    // Day 1 is 1 January of year 1. For example, day 719163 becomes 2440588, which is 1 January
    // 1970.
    PX_SdnToGregorian(days + kSdnOffset, &year, &month, &day);
    return QDate(year, month, day);
}

// Numbers are stored big-endian with the sign bit inverted, so that their
// bytes sort as their values; a field of zero bytes is empty. pxlib's own
// readers take a long as 8 bytes on 64-bit systems, so these are decoded here.
std::optional<qint64> storedInteger(const char *data, int length)
{
    // Over two bytes, 80 05 becomes 5, and 7F FF becomes 0xFFFF, which is extended to -1. A real
    // zero is stored as 80 00 and so stays distinct from an empty field. The length must be from 1
    // to 8, since it sets the shift below.
    quint64 bits = 0;
    bool empty = true;
    for (int i = 0; i < length; ++i) {
        bits = (bits << 8) | static_cast<quint8>(data[i]);
        empty = empty && data[i] == 0;
    }
    if (empty)
        return std::nullopt;
    const quint64 sign = quint64(1) << (length * 8 - 1);
    bits ^= sign;
    // Sign-extend the stored width.
    return (bits & sign) ? qint64(bits | ~(sign | (sign - 1))) : qint64(bits);
}

std::optional<double> storedDouble(const char *data)
{
    quint64 bits = 0;
    bool empty = true;
    for (int i = 0; i < 8; ++i) {
        bits = (bits << 8) | static_cast<quint8>(data[i]);
        empty = empty && data[i] == 0;
    }
    if (empty)
        return std::nullopt;
    const quint64 sign = quint64(1) << 63;
    // A positive number has only its sign bit inverted, a negative one all its bits. So 1.0,
    // 0x3FF0000000000000, is stored as BF F0 00..., and -1.0 as 40 0F FF....
    bits = (bits & sign) ? bits ^ sign : ~bits;
    double value = 0;
    // Copies the bit pattern as it is; a cast would convert the integer's value instead.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Decodes one field at a time from a raw record. The document serves only for BCD, but it must
// outlive the decoder, which does not own it.
class RecordDecoder {
public:
    RecordDecoder(pxdoc_t *doc, int codePage) : m_doc(doc), m_codePage(codePage) {}

    // data points at the field's first byte, not at the record. An invalid QVariant stands for an
    // empty field and also for a date, time or timestamp out of range.
    QVariant decode(const ParadoxColumn &column, int decimals, char *data) const
    {
        switch (column.type) {
        case pxfAlpha: {
            // A value that fills its field has no zero byte after it, so the column length must
            // bound the search.
            qsizetype length = 0;
            while (length < column.length && data[length] != '\0')
                ++length;
            if (length == 0)
                return {};
            return DecodeCodePage(QByteArrayView(data, length), m_codePage);
        }
        case pxfShort:
        case pxfLong:
        case pxfAutoInc: {
            const std::optional<qint64> value = storedInteger(data, column.length);
            return value ? QVariant(*value) : QVariant();
        }
        case pxfLogical: {
            const auto value = static_cast<quint8>(data[0]);
            // Three states: 0 is empty, 0x80 is false, anything else is true.
            return value == 0 ? QVariant() : QVariant(qint64(value == 0x80 ? 0 : 1));
        }
        case pxfNumber:
        case pxfCurrency: {
            const std::optional<double> value = storedDouble(data);
            return value ? QVariant(*value) : QVariant();
        }
        case pxfDate: {
            const std::optional<qint64> days = storedInteger(data, 4);
            if (!days || *days <= 0)
                return {};
            return dateFromDays(long(*days)).toString(Qt::ISODate);
        }
        case pxfTime: {
            const std::optional<qint64> milliseconds = storedInteger(data, 4);
            // Keeps the value within one day, from 0 to 86399999, the range in which QTime is
            // valid.
            if (!milliseconds || *milliseconds < 0 || *milliseconds >= 86400000)
                return {};
            return QTime::fromMSecsSinceStartOfDay(int(*milliseconds)).toString(Qt::ISODate);
        }
        case pxfTimestamp: {
            const std::optional<double> value = storedDouble(data);
            // Written as a negated comparison so that NaN is refused too. The ceiling of 4e14
            // milliseconds is about 4.6 million days, so the day count fits even a 32-bit long.
            if (!value || !(*value > 0) || *value > 4e14)
                return {};
            // The value counts milliseconds, with day 1 again as 1 January of year 1. For example,
            // 176400000 gives 2 days and 3600000 left over, hence 0001-01-02T01:00:00. Fractions
            // of a second are lost in the ISO text.
            const auto days = static_cast<long>(*value / kMillisecondsPerDay);
            const auto milliseconds = static_cast<int>(*value - double(days) * kMillisecondsPerDay);
            return dateFromDays(days).toString(Qt::ISODate) + QLatin1Char('T') +
                   QTime::fromMSecsSinceStartOfDay(milliseconds).toString(Qt::ISODate);
        }
        case pxfBCD: {
            char *value = nullptr;
            if (PX_get_data_bcd(m_doc, reinterpret_cast<unsigned char *>(data), decimals, &value) <=
                    0 ||
                !value)
                return {};
            const QString text = QString::fromLatin1(value);
            // The text was allocated through the document, so it goes back through the document's
            // own free function, after QString has copied it.
            m_doc->free(m_doc, value);
            return text;
        }
        default:
            return {};
        }
    }

private:
    pxdoc_t *m_doc;
    int m_codePage;
};

// layout must come from checkLayout on these same bytes. The order of the locals matters: they are
// destroyed in reverse, so the document closes its stream while the buffer beneath it still
// exists.
ParadoxTableData readWithPxlib(const QByteArray &fileBytes, const FileLayout &layout)
{
    // pxlib reads from a private copy through a read-only memory stream, so
    // what it reads is exactly what was checked.
    QByteArray copy = fileBytes;
    std::unique_ptr<FILE, FileCloser> stream(fmemopen(copy.data(), size_t(copy.size()), "r"));
    if (!stream)
        throw CorruptTable(QStringLiteral("lecture impossible"));

    // The document keeps the address of this string for its messages, so it is declared first and
    // outlives the document.
    std::string lastError;
    PxDoc doc(PX_new3(collectError, nullptr, nullptr, nullptr, &lastError));
    if (!doc)
        throw CorruptTable(QStringLiteral("mémoire insuffisante"));
    const int opened = PX_open_fp(doc.get(), stream.get());
    // Done before the result of opening is looked at, so that a failed opening hands over the
    // stream as well. If pxlib set up no stream structure, the unique_ptr still closes the file.
    if (doc->px_stream) {
        // Hand the stream to the document: PX_delete then closes it and frees
        // pxlib's own stream structure, which it otherwise leaks.
        doc->px_stream->close = px_true;
        // Without this the file would be closed twice, by the document and by the unique_ptr.
        stream.release();
    }
    if (opened < 0) {
        // A failed index build frees the index without forgetting it.
        doc->px_indexdata = nullptr;
        throw CorruptTable(QString::fromStdString(lastError));
    }

    // From here on the sizes and counts of the checked layout drive the reading, so pxlib must
    // have understood the header in the same way.
    if (PX_get_num_fields(doc.get()) != layout.fields.size() ||
        PX_get_recordsize(doc.get()) != layout.recordSize ||
        PX_get_num_records(doc.get()) != layout.numRecords)
        throw CorruptTable(QStringLiteral("en-tête incohérent"));
    pxfield_t *fields = PX_get_fields(doc.get());
    if (!fields)
        throw CorruptTable(QStringLiteral("description des champs incorrecte"));

    ParadoxTableData table;
    table.codePage = layout.codePage;
    QList<int> decimals;
    // Fields lie side by side in the record: lengths of 10, 4 and 8 give the offsets 0, 10 and 14.
    int offset = 0;
    for (qsizetype i = 0; i < layout.fields.size(); ++i) {
        if (fields[i].px_ftype != layout.fields[i].type ||
            fields[i].px_flen != layout.fields[i].length)
            throw CorruptTable(QStringLiteral("description des champs incohérente"));
        ParadoxColumn column;
        column.name = DecodeCodePage(layout.fields[i].name, layout.codePage);
        column.type = layout.fields[i].type;
        column.kind = kindOf(column.type);
        column.offset = offset;
        column.length = layout.fields[i].length;
        offset += column.length;
        table.columns.append(column);
        // One entry per column, kept in step with table.columns; only BCD decoding uses it.
        decimals.append(fields[i].px_fdc);
    }

    const RecordDecoder decoder(doc.get(), layout.codePage);
    // Room past the end for any reader that looks a little too far.
    QByteArray record(layout.recordSize + 16, '\0');
    table.rows.reserve(layout.numRecords);
    for (int recno = 0; recno < layout.numRecords; ++recno) {
        int deleted = 0;
        // The same buffer serves for every record, so the values must be decoded before the next
        // turn. Record numbers start at 0 here and at 1 in the message.
        if (!PX_get_record2(doc.get(), recno, record.data(), &deleted, nullptr))
            throw CorruptTable(QStringLiteral("enregistrement %1 illisible").arg(recno + 1));
        QVariantList row;
        row.reserve(table.columns.size());
        for (qsizetype i = 0; i < table.columns.size(); ++i) {
            const ParadoxColumn &column = table.columns[i];
            // A column that is not copied still gets a null value, so a row's positions match
            // table.columns.
            row.append(column.kind == ParadoxColumn::Kind::Unsupported
                           ? QVariant()
                           : decoder.decode(column, decimals[i], record.data() + column.offset));
        }
        table.rows.append(row);
    }
    return table;
}

} // namespace

ParadoxTableData ReadParadoxTable(const QByteArray &fileBytes, const QString &tableName)
{
    try {
        const FileLayout layout = checkLayout(fileBytes);
        // Tested before any text is decoded, so that the message can name the table. This
        // exception is not a CorruptTable and passes the handler below unchanged.
        if (!IsSupportedCodePage(layout.codePage))
            throw EDatabaseError(QStringLiteral("Page de code %1 non prise en charge (table %2)")
                                     .arg(layout.codePage)
                                     .arg(tableName));
        return readWithPxlib(fileBytes, layout);
    } catch (const CorruptTable &error) {
        // Both texts are given to one arg call, which fills them in together: a percent sign and
        // digit in the table name is not taken for a marker.
        throw EDatabaseError(QStringLiteral("Table endommagée : %1 (%2)")
                                 .arg(tableName, error.detail.isEmpty()
                                                     ? QStringLiteral("illisible")
                                                     : error.detail));
    }
}
