/*
 * Streams the values of one text field from a table file through a file descriptor, without
 * building rows. ScanParadoxTextField reads the header, settles the code page and finds the field,
 * then hands WalkParadoxBlocks two callbacks that share one block buffer: the first fills it from
 * the file, the second cuts the field out of each record. Trouble with the format travels as
 * ParadoxFormatError and ends as a false result.
 */
#include "db/ParadoxFieldScan.h"

#include "common/CodePageText.h"
#include "db/ParadoxLayout.h"
#include "db/ParadoxReader.h"
#include "db/Pxlib.h"

#include <QByteArray>
#include <QSet>
#include <cerrno>
#include <unistd.h>

namespace {

// Offset of the header size in the header, and the end of the part every version has.
constexpr qsizetype kHeaderSize = 0x02;
constexpr qsizetype kCommonHeaderEnd = 0x58;

bool readAt(int fd, char *buffer, qsizetype count, qint64 offset)
{
    // pread may deliver fewer bytes than asked, so the loop resumes where it stopped. End of file
    // before count bytes is a failure: true means the buffer was filled. The descriptor's own
    // position does not move.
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

ParadoxFormatError refused()
{
    return ParadoxFormatError{};
}

// Only the header is read here, never the whole file.
ParadoxLayout readLayout(int fd, qint64 fileSize)
{
    if (fileSize < kCommonHeaderEnd)
        throw refused();
    QByteArray start(kCommonHeaderEnd, '\0');
    if (!readAt(fd, start.data(), start.size(), 0))
        throw refused();
    // The size is little-endian: bytes 00 08 give 0x0800, or 2048.
    const int headerSize = static_cast<quint8>(start[kHeaderSize]) |
                           (static_cast<quint8>(start[kHeaderSize + 1]) << 8);
    // Checked before the allocation and the second read, which both rely on this size.
    if (headerSize < kCommonHeaderEnd || headerSize > fileSize)
        throw refused();
    QByteArray header(headerSize, '\0');
    if (!readAt(fd, header.data(), header.size(), 0))
        throw refused();
    return CheckParadoxHeader(header, fileSize);
}

// The field the copy would hold under that name, as the table reader names the
// copy's columns; nothing when the reader would refuse the table.
const ParadoxFieldLayout &keyField(const ParadoxLayout &layout, int codePage,
                                   const QString &fieldName)
{
    const QString wanted = AsciiLower(fieldName);
    QSet<QString> copiedNames;
    const ParadoxFieldLayout *key = nullptr;
    for (const ParadoxFieldLayout &field : layout.fields) {
        const QString name = AsciiLower(DecodeCodePage(field.name, codePage));
        if (ParadoxColumnKind(field.type) == ParadoxColumn::Kind::Unsupported)
            continue;
        // Two fields of one name make a copy that cannot be built.
        if (copiedNames.contains(name))
            throw refused();
        copiedNames.insert(name);
        // Points into layout.fields, so the returned reference is valid only as long as the
        // caller's layout.
        if (name == wanted)
            key = &field;
    }
    if (!key || key->type != pxfAlpha)
        throw refused();
    return *key;
}

} // namespace

// False can come after some values were already visited, so the caller must then discard them.
// Exceptions other than ParadoxFormatError pass through.
bool ScanParadoxTextField(int fd, qint64 fileSize, const QString &field,
                          const std::function<void(const QString &)> &visit)
{
    try {
        const ParadoxLayout layout = readLayout(fd, fileSize);
        QString problem;
        const std::optional<int> codePage = ParadoxTextCodePage(layout, &problem);
        if (!codePage)
            throw refused();
        const ParadoxFieldLayout &key = keyField(layout, *codePage, field);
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
                    // With records of 20 bytes and a field at offset 4, record 2 has its value at
                    // byte 44.
                    const char *value =
                        records + qsizetype(record) * layout.recordSize + key.offset;
                    qsizetype length = 0;
                    while (length < key.length && value[length] != '\0')
                        ++length;
                    // An empty field is still visited, as a null QString, so each record walked
                    // gives one call.
                    visit(length == 0 ? QString()
                                      : DecodeCodePage(QByteArrayView(value, length), *codePage));
                }
            });
        return true;
    } catch (const ParadoxFormatError &) {
        return false;
    }
}
