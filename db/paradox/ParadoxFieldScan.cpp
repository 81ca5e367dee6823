/*
 * Reads one text field of a table directly from an open descriptor. The header is read and checked
 * first, and the code page and the wanted field are settled from it. The block chain is then
 * walked with a single reused buffer, each value being handed to the caller as its block arrives.
 * The helpers give up by throwing, and the entry function turns the two exception types into
 * results.
 */
#include "db/paradox/ParadoxFieldScan.h"

#include "common/CodePageText.h"
#include "db/paradox/ParadoxBcd.h"
#include "db/paradox/ParadoxLayout.h"
#include "db/paradox/ParadoxReader.h"
#include "db/paradox/Pxlib.h"

#include <QByteArray>
#include <QSet>
#include <cerrno>
#include <unistd.h>

namespace {

// Offset of the header size in the header, and the end of the part every version has.
constexpr qsizetype kHeaderSize = 0x02;
constexpr qsizetype kCommonHeaderEnd = 0x58;

// Reads at an absolute offset without moving the descriptor's own position. A short read is
// continued where it stopped, so true means that all count bytes are in the buffer.
bool readAt(int fd, char *buffer, qsizetype count, qint64 offset)
{
    while (count > 0) {
        const ssize_t done = ::pread(fd, buffer, size_t(count), off_t(offset));
        if (done < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file: it holds less than was asked for, which counts as a failure
        // like a read error.
        if (done <= 0)
            return false;
        buffer += done;
        count -= done;
        offset += done;
    }
    return true;
}

// The detail stays empty because the scan reports only an enum value.
ParadoxFormatError refused()
{
    return ParadoxFormatError{};
}

// A table the scan does not read itself.
struct Declined {};

// Only the header is read here, never the whole file.
ParadoxLayout readLayout(int fd, qint64 fileSize)
{
    if (fileSize < kCommonHeaderEnd)
        throw refused();
    QByteArray start(kCommonHeaderEnd, '\0');
    if (!readAt(fd, start.data(), start.size(), 0))
        throw refused();
    // Low byte first: bytes 00 08 give 0x0800, or 2048. Without the unsigned casts a byte of 0x80
    // or more could turn the result negative.
    const int headerSize = static_cast<quint8>(start[kHeaderSize]) |
                           (static_cast<quint8>(start[kHeaderSize + 1]) << 8);
    if (headerSize < kCommonHeaderEnd || headerSize > fileSize)
        throw refused();
    QByteArray header(headerSize, '\0');
    if (!readAt(fd, header.data(), header.size(), 0))
        throw refused();
    return CheckParadoxHeader(header, fileSize);
}

// The field the copy would hold under that name, as the table reader names the
// copy's columns.
const ParadoxFieldLayout &keyField(const ParadoxLayout &layout, int codePage,
                                   const QString &fieldName)
{
    const QString wanted = AsciiLower(fieldName);
    QSet<QString> copiedNames;
    const ParadoxFieldLayout *key = nullptr;
    for (const ParadoxFieldLayout &field : layout.fields) {
        const QString name = AsciiLower(DecodeCodePage(field.name, codePage));
        // Skipped before the duplicate test, so an unsupported field may share a name with a
        // supported one.
        if (ParadoxColumnKind(field.type) == ParadoxColumn::Kind::Unsupported)
            continue;
        // Two fields of one name make a copy that cannot be built.
        if (copiedNames.contains(name))
            throw Declined{};
        copiedNames.insert(name);
        if (name == wanted)
            key = &field;
    }
    if (!key || key->type != pxfAlpha)
        throw Declined{};
    // The reference points into layout.fields, so the layout must outlive it.
    return *key;
}

// The other values the table reader could refuse: BCD digits.
QList<ParadoxFieldLayout> checkedFields(const ParadoxLayout &layout)
{
    QList<ParadoxFieldLayout> checked;
    for (const ParadoxFieldLayout &field : layout.fields) {
        if (field.type == pxfBCD)
            checked.append(field);
    }
    return checked;
}

} // namespace

FieldScan ScanParadoxTextField(int fd, qint64 fileSize, const QString &field,
                               const std::function<void(const QString &)> &visit)
{
    try {
        const ParadoxLayout layout = readLayout(fd, fileSize);
        QString problem;
        const std::optional<int> codePage = ParadoxTextCodePage(layout, &problem);
        if (!codePage)
            return FieldScan::Declined;
        const ParadoxFieldLayout &key = keyField(layout, *codePage, field);
        const QList<ParadoxFieldLayout> checked = checkedFields(layout);
        // The walk asks for at most blockSize bytes at a time, so this buffer fits every block.
        QByteArray block(layout.blockSize, '\0');
        WalkParadoxBlocks(
            layout, fileSize,
            [&](qint64 offset, int length) {
                if (!readAt(fd, block.data(), length, offset))
                    throw refused();
                return block.constData();
            },
            [&](const char *records, int count) {
                for (int record = 0; record < count; ++record) {
                    const char *start = records + qsizetype(record) * layout.recordSize;
                    // These checks come before the record's own value is visited, but earlier
                    // records have already been passed on.
                    for (const ParadoxFieldLayout &other : checked) {
                        if (!IsReadableParadoxBcd(start + other.offset, other.declared))
                            throw refused();
                    }
                    const char *value = start + key.offset;
                    qsizetype length = 0;
                    // A value that fills its field has no terminator: in a field of 5 bytes, "AB"
                    // stops at 2 and "ABCDE" at 5, short of the next field.
                    while (length < key.length && value[length] != '\0')
                        ++length;
                    visit(length == 0 ? QString()
                                      : DecodeCodePage(QByteArrayView(value, length), *codePage));
                }
            });
        return FieldScan::Scanned;
    } catch (const Declined &) {
        return FieldScan::Declined;
    } catch (const ParadoxFormatError &) {
        return FieldScan::Refused;
    }
}
