/*
 * Turns the bytes of a Paradox table file into rows of QVariant values. The layout is checked
 * first, then the code page of the text is settled, and after that pxlib opens the same bytes and
 * must agree with the checked layout. pxlib fetches each record raw, RecordDecoder reads the
 * values out of it, and the reader's callbacks get the columns once, then a row per record. Faults
 * in the file travel as ParadoxFormatError until ReadParadoxTableRows turns them into
 * EDatabaseError.
 */
#include "db/paradox/ParadoxReader.h"

#include "common/CodePageText.h"
#include "db/DatabaseError.h"
#include "db/paradox/ParadoxBcd.h"
#include "db/paradox/ParadoxLayout.h"
#include "db/paradox/Pxlib.h"

#include <QDate>
#include <QTime>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

// Days between the start of the Julian day count and 1 January of year 1.
constexpr long kSdnOffset = 1721425;
constexpr double kMillisecondsPerDay = 86400000.0;

ParadoxFormatError corruptTable(const QString &detail)
{
    return ParadoxFormatError{detail};
}

ParadoxLayout checkLayout(const QByteArray &bytes)
{
    const ParadoxLayout layout = CheckParadoxHeader(bytes, bytes.size());
    WalkParadoxBlocks(layout, bytes.size(),
                      [&bytes](qint64 offset, int) { return bytes.constData() + offset; }, {});
    return layout;
}

// Collects pxlib's messages instead of letting its default handler print them.
void collectError(pxdoc_t *, int type, const char *message, void *data)
{
    // data is the std::string given to PX_new3. The last message wins; an empty one is later
    // worded as illisible.
    if (type == PX_Warning || !data)
        return;
    auto *last = static_cast<std::string *>(data);
    *last = message ? message : "";
}

struct PxDocDeleter {
    void operator()(pxdoc_t *doc) const { PX_delete(doc); }
};
using PxDoc = std::unique_ptr<pxdoc_t, PxDocDeleter>;

struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};

} // namespace

ParadoxColumn::Kind ParadoxColumnKind(int type)
{
    // Has to cover the same types as RecordDecoder::decode: a type missing here gets a null value
    // without being decoded. Dates, times and BCD numbers are text because decode returns them as
    // strings.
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

namespace {

// Day 1 is 1 January of year 1. Day 730120 gives 730120 + 1721425 = 2451545, the Julian day of 1
// January 2000.
QDate dateFromDays(long days)
{
    int year = 0;
    int month = 0;
    int day = 0;
    PX_SdnToGregorian(days + kSdnOffset, &year, &month, &day);
    return QDate(year, month, day);
}

// Numbers are stored big-endian with the sign bit inverted, so that their
// bytes sort as their values; a field of zero bytes is empty. pxlib's own
// readers take a long as 8 bytes on 64-bit systems, so these are decoded here.
std::optional<qint64> storedInteger(const char *data, int length)
{
    quint64 bits = 0;
    bool empty = true;
    for (int i = 0; i < length; ++i) {
        bits = (bits << 8) | static_cast<quint8>(data[i]);
        empty = empty && data[i] == 0;
    }
    // Tested on the raw bytes, as a stored 0 is 80 00 and not empty. A length of 0 also leaves
    // here, before it could make the shift below negative.
    if (empty)
        return std::nullopt;
    // For two bytes the sign is 0x8000. 80 05 becomes 0x0005, which is 5; 7F FF becomes 0xFFFF,
    // whose sign bit is set, so the bits above it are filled and the result is -1.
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
    // A positive number has only its sign bit inverted, a negative one all its bits, so that -2
    // sorts before -1. 1.0 is stored as BF F0 and six zero bytes, -1.0 as 40 0F and six FF bytes.
    bits = (bits & sign) ? bits ^ sign : ~bits;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Turns the bytes of one field into a value, or into a null QVariant when the field is empty or
// its date or time is out of range.
class RecordDecoder {
public:
    RecordDecoder(int codePage, BcdDecimals bcdDecimals)
        : m_codePage(codePage), m_bcdDecimals(bcdDecimals)
    {
    }

    // Throws ParadoxFormatError for a value that cannot be read.
    QVariant decode(const ParadoxColumn &column, int decimals, const char *data) const
    {
        switch (column.type) {
        case pxfAlpha: {
            qsizetype length = 0;
            // Text that fills the whole field has no terminator, so the length is tested before
            // the byte.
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
            // Zero is empty, 0x80 is false and any other byte is true, so 0x81 gives 1.
            const auto value = static_cast<quint8>(data[0]);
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
            if (!milliseconds || *milliseconds < 0 || *milliseconds >= 86400000)
                return {};
            return QTime::fromMSecsSinceStartOfDay(int(*milliseconds)).toString(Qt::ISODateWithMs);
        }
        case pxfTimestamp: {
            const std::optional<double> value = storedDouble(data);
            // Written as a negated test so that NaN is refused too. The upper bound keeps the day
            // count at 4629629 or less, so the casts below cannot overflow.
            if (!value || !(*value > 0) || *value > 4e14)
                return {};
            // Milliseconds counted from the same origin as dates: 63082411200000 is 730120 whole
            // days with 43200000 left over, so 2000-01-01T12:00:00.000.
            const auto days = static_cast<long>(*value / kMillisecondsPerDay);
            const auto milliseconds = static_cast<int>(*value - double(days) * kMillisecondsPerDay);
            return dateFromDays(days).toString(Qt::ISODate) + QLatin1Char('T') +
                   QTime::fromMSecsSinceStartOfDay(milliseconds).toString(Qt::ISODateWithMs);
        }
        case pxfBCD: {
            const std::optional<QString> value = DecodeParadoxBcd(data, decimals, m_bcdDecimals);
            // No value means an empty field, while a null string means bytes that could not be
            // read as a number.
            if (!value)
                return {};
            if (value->isNull())
                throw corruptTable(
                    QStringLiteral("valeur décimale incorrecte dans le champ %1").arg(column.name));
            return *value;
        }
        default:
            return {};
        }
    }

private:
    int m_codePage;
    BcdDecimals m_bcdDecimals;
};

void readWithPxlib(const QByteArray &fileBytes, const ParadoxLayout &layout, int codePage,
                   BcdDecimals bcdDecimals, const ParadoxRowReader &reader)
{
    // pxlib reads the very bytes that were checked, through a read-only
    // memory stream: it never writes to them, so no copy of the file is made.
    std::unique_ptr<FILE, FileCloser> stream(
        fmemopen(const_cast<char *>(fileBytes.constData()), size_t(fileBytes.size()), "r"));
    if (!stream)
        throw corruptTable(QStringLiteral("lecture impossible"));

    // Declared before doc so that it outlives it: pxlib holds its address as long as the document
    // exists.
    std::string lastError;
    PxDoc doc(PX_new3(collectError, nullptr, nullptr, nullptr, &lastError));
    if (!doc)
        throw corruptTable(QStringLiteral("mémoire insuffisante"));
    // The result is looked at only once the stream has an owner: a failed open may have set
    // px_stream already, and if not, stream itself closes the file.
    const int opened = PX_open_fp(doc.get(), stream.get());
    if (doc->px_stream) {
        // Hand the stream to the document: PX_delete then closes it and frees
        // pxlib's own stream structure, which it otherwise leaks.
        doc->px_stream->close = px_true;
        stream.release();
    }
    if (opened < 0) {
        // A failed index build frees the index without forgetting it.
        doc->px_indexdata = nullptr;
        throw corruptTable(QString::fromStdString(lastError));
    }

    // The buffer size and the field offsets below come from the checked layout, while pxlib fills
    // the buffer by its own header values; a mismatch could write past the end or shift the
    // fields.
    if (PX_get_num_fields(doc.get()) != layout.fields.size() ||
        PX_get_recordsize(doc.get()) != layout.recordSize ||
        PX_get_num_records(doc.get()) != layout.numRecords)
        throw corruptTable(QStringLiteral("en-tête incohérent"));
    pxfield_t *fields = PX_get_fields(doc.get());
    if (!fields)
        throw corruptTable(QStringLiteral("description des champs incorrecte"));

    QList<ParadoxColumn> columns;
    QList<int> decimals;
    for (qsizetype i = 0; i < layout.fields.size(); ++i) {
        if (fields[i].px_ftype != layout.fields[i].type ||
            fields[i].px_flen != layout.fields[i].length)
            throw corruptTable(QStringLiteral("description des champs incohérente"));
        ParadoxColumn column;
        column.name = DecodeCodePage(layout.fields[i].name, codePage);
        column.type = layout.fields[i].type;
        column.kind = ParadoxColumnKind(column.type);
        column.offset = layout.fields[i].offset;
        column.length = layout.fields[i].length;
        columns.append(column);
        decimals.append(layout.fields[i].declared);
    }
    reader.columns(columns, codePage);

    const RecordDecoder decoder(codePage, bcdDecimals);
    // Room past the end for any reader that looks a little too far.
    QByteArray record(layout.recordSize + 16, '\0');
    QVariantList row;
    row.reserve(columns.size());
    for (int recno = 0; recno < layout.numRecords; ++recno) {
        int deleted = 0;
        if (!PX_get_record2(doc.get(), recno, record.data(), &deleted, nullptr))
            throw corruptTable(QStringLiteral("enregistrement %1 illisible").arg(recno + 1));
        // A receiver may have kept the row, as ReadParadoxTable does: QList shares its data until
        // a change, so clearing this one leaves the kept values alone.
        row.clear();
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const ParadoxColumn &column = columns[i];
            if (column.kind == ParadoxColumn::Kind::Unsupported) {
                // The null keeps the row in step with columns, whose indexes TableCopy uses to
                // pick values.
                row.append(QVariant());
                continue;
            }
            // Covers the decoding alone, so that what reader.row throws gets no record number
            // added. A bad value at recno 2 is reported as enregistrement 3.
            try {
                row.append(decoder.decode(column, decimals[i], record.data() + column.offset));
            } catch (const ParadoxFormatError &error) {
                throw corruptTable(error.detail +
                                   QStringLiteral(", enregistrement %1").arg(recno + 1));
            }
        }
        reader.row(row);
    }
}

} // namespace

void ReadParadoxTableRows(const QByteArray &fileBytes, const QString &tableName,
                          BcdDecimals bcdDecimals, const ParadoxRowReader &reader)
{
    try {
        const ParadoxLayout layout = checkLayout(fileBytes);
        QString problem;
        const std::optional<int> codePage = ParadoxTextCodePage(layout, &problem);
        if (!codePage)
            throw EDatabaseError(QStringLiteral("%1 (table %2)").arg(problem, tableName));
        readWithPxlib(fileBytes, layout, *codePage, bcdDecimals, reader);
    } catch (const ParadoxFormatError &error) {
        // One arg() call fills both places, so a %2 inside the table name is left as it is.
        throw EDatabaseError(QStringLiteral("Table endommagée : %1 (%2)")
                                 .arg(tableName, error.detail.isEmpty()
                                                     ? QStringLiteral("illisible")
                                                     : error.detail));
    }
}

ParadoxTableData ReadParadoxTable(const QByteArray &fileBytes, const QString &tableName,
                                  BcdDecimals bcdDecimals)
{
    ParadoxTableData table;
    ParadoxRowReader reader;
    // The callbacks fill the local table by reference. When the reading throws, the rows gathered
    // so far go with it and the caller gets no partial table.
    reader.columns = [&](const QList<ParadoxColumn> &columns, int codePage) {
        table.columns = columns;
        table.codePage = codePage;
    };
    reader.row = [&](const QVariantList &row) { table.rows.append(row); };
    ReadParadoxTableRows(fileBytes, tableName, bcdDecimals, reader);
    return table;
}
