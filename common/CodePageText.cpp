/*
 * Converts text between DOS or Windows code pages and UTF-16 by way of iconv. A page is first
 * looked up in a fixed list, whose flag picks one of two roads. Single-byte pages use a 256-entry
 * table, built once under a lock and shared by all threads, for decoding and, searched backwards,
 * for encoding. The others go through iconv for each text, with one decoder per thread because a
 * converter carries state. When decoding, a byte that has no meaning becomes a substitute
 * character instead of making the whole text fail.
 */
#include "common/CodePageText.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct CodePageName {
    int codePage;
    const char *iconvName;
    // Chooses the road: true for the shared byte table, false for iconv run over the text itself.
    bool singleByte;
};

// The code pages of DOS and Windows that iconv knows under these names.
constexpr CodePageName kCodePages[] = {
    {437, "CP437", true},
    {737, "CP737", true},
    {775, "CP775", true},
    {850, "CP850", true},
    {852, "CP852", true},
    {855, "CP855", true},
    {857, "CP857", true},
    {858, "CP858", true},
    {860, "CP860", true},
    {861, "CP861", true},
    {862, "CP862", true},
    {863, "CP863", true},
    {864, "CP864", true},
    {865, "CP865", true},
    {866, "CP866", true},
    {869, "CP869", true},
    {874, "CP874", true},
    {932, "CP932", false},
    {936, "CP936", false},
    {949, "CP949", false},
    {950, "CP950", false},
    {1250, "CP1250", true},
    {1251, "CP1251", true},
    {1252, "CP1252", true},
    {1253, "CP1253", true},
    {1254, "CP1254", true},
    {1255, "CP1255", true},
    {1256, "CP1256", true},
    {1257, "CP1257", true},
    {1258, "CP1258", false},
    {kRoman8CodePage, "HP-ROMAN8", true},
};

const CodePageName *findCodePage(int codePage)
{
    for (const CodePageName &entry : kCodePages) {
        if (entry.codePage == codePage)
            return &entry;
    }
    return nullptr;
}

// Bytes 0x80 to 0x9F keep their value as control characters; any other goes to the private use
// area, so 0xA5 becomes U+F7A5. Distinct bytes thus get distinct substitutes, which lets a
// single-byte page encode them back.
char16_t undefinedByte(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? char16_t(byte) : char16_t(0xF700 + byte);
}

struct IconvCloser {
    void operator()(void *handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};
using Iconv = std::unique_ptr<void, IconvCloser>;

Iconv openIconv(const char *to, const char *from)
{
    const iconv_t handle = iconv_open(to, from);
    // iconv_open reports failure as -1, not null. Turning it into null lets callers test the
    // pointer and keeps the closer from running on an invalid handle.
    return Iconv(handle == iconv_t(-1) ? nullptr : handle);
}

// Converts one whole input; false when a byte cannot be converted.
bool convert(iconv_t handle, const char *in, size_t inLength, QByteArray &out)
{
    // Handles are reused, so the state left by an earlier, perhaps failed, conversion is cleared
    // first.
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    out.resize(qsizetype(inLength * 4 + 16));
    auto *input = const_cast<char *>(in);
    char *output = out.data();
    size_t outLeft = size_t(out.size());
    while (inLength > 0) {
        if (iconv(handle, &input, &inLength, &output, &outLeft) != size_t(-1))
            continue;
        // A full output buffer is the one error that can be continued from. An invalid or cut-off
        // sequence ends here, with out holding no usable result.
        if (errno != E2BIG)
            return false;
        // Resizing may move the buffer, so the position is kept as an offset. With 20 bytes all
        // used, the buffer grows to 40 and writing resumes at 20 with 20 left.
        const qsizetype done = output - out.data();
        out.resize(out.size() * 2);
        output = out.data() + done;
        outLeft = size_t(out.size() - done);
    }
    // A call without input writes out whatever the converter was still holding back; without it
    // the last character could be lost.
    if (iconv(handle, nullptr, nullptr, &output, &outLeft) == size_t(-1))
        return false;
    out.resize(output - out.data());
    return true;
}

// A single-byte code page as a table built once, so that each text is
// decoded without a call to iconv.
using ByteTable = std::array<char16_t, 256>;

const ByteTable *byteTable(const CodePageName &entry)
{
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<ByteTable>> tables;
    const std::lock_guard lock(mutex);
    // The entry is created empty and stays so if iconv cannot be opened, so a later call tries
    // again. Once filled, a table is neither changed nor removed, which is why its pointer can be
    // used after the lock is released.
    auto &table = tables[entry.codePage];
    if (table)
        return table.get();
    const Iconv handle = openIconv("UTF-16LE", entry.iconvName);
    if (!handle)
        return nullptr;
    table = std::make_unique<ByteTable>();
    QByteArray out;
    for (int byte = 0; byte < 256; ++byte) {
        const char in = char(byte);
        // Exactly two bytes means one UTF-16 unit, low byte first: AC 20 gives 0x20AC. Any other
        // outcome counts as undefined.
        const bool ok = convert(static_cast<iconv_t>(handle.get()), &in, 1, out);
        (*table)[byte] = ok && out.size() == 2 ? char16_t(quint8(out[0]) | (quint8(out[1]) << 8))
                                               : undefinedByte(quint8(byte));
    }
    return table.get();
}

// One converter per code page and thread, opened on first use: a table is
// decoded one value at a time.
iconv_t decoderFor(const CodePageName &entry)
{
    thread_local std::map<int, Iconv> decoders;
    Iconv &handle = decoders[entry.codePage];
    if (!handle)
        handle = openIconv("UTF-8", entry.iconvName);
    return handle ? static_cast<iconv_t>(handle.get()) : iconv_t(-1);
}

QString decodeMultiByte(QByteArrayView bytes, const CodePageName &entry)
{
    const iconv_t cd = decoderFor(entry);
    if (cd == iconv_t(-1))
        return {};
    QString text;
    QByteArray piece;
    qsizetype at = 0;
    // Longest runs that convert; a byte that does not becomes a character of its own.
    while (at < bytes.size()) {
        qsizetype end = bytes.size();
        if (convert(cd, bytes.data() + at, size_t(end - at), piece)) {
            text += QString::fromUtf8(piece);
            break;
        }
        // Find where the first failure lies by converting ever longer prefixes.
        qsizetype good = at;
        // The loop must not stop at the first failure, since a prefix cut inside a character fails
        // while a longer one converts. For a one-byte character, a two-byte one and a bad byte,
        // lengths 1 and 3 convert, 2 and 4 do not, and good ends 3 bytes on.
        for (qsizetype length = 1; at + length <= end; ++length) {
            if (convert(cd, bytes.data() + at, size_t(length), piece))
                good = at + length;
        }
        if (good > at) {
            // Converted again because piece holds the result of the last attempt, which may have
            // failed.
            convert(cd, bytes.data() + at, size_t(good - at), piece);
            text += QString::fromUtf8(piece);
            at = good;
        }
        if (at < end) {
            // One byte is consumed even when nothing converted, so the outer loop always advances.
            text += QChar(undefinedByte(quint8(bytes[at])));
            ++at;
        }
    }
    return text;
}

} // namespace

bool IsKnownCodePage(int codePage)
{
    return findCodePage(codePage) != nullptr;
}

// An unknown page, or one iconv cannot open, gives a null string.
QString DecodeCodePage(QByteArrayView bytes, int codePage)
{
    const CodePageName *entry = findCodePage(codePage);
    if (!entry)
        return {};
    if (!entry->singleByte)
        return bytes.isEmpty() ? QString(QLatin1String("")) : decodeMultiByte(bytes, *entry);
    const ByteTable *table = byteTable(*entry);
    if (!table)
        return {};
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes)
        *out++ = QChar((*table)[quint8(byte)]);
    return text;
}

std::optional<QByteArray> EncodeCodePage(QStringView text, int codePage)
{
    const CodePageName *entry = findCodePage(codePage);
    if (!entry)
        return std::nullopt;
    if (entry->singleByte) {
        const ByteTable *table = byteTable(*entry);
        if (!table)
            return std::nullopt;
        QByteArray bytes;
        bytes.reserve(text.size());
        for (const QChar c : text) {
            int byte = 0;
            // The lowest byte that decodes to the character wins. A character outside the basic
            // plane is two units, neither of them in the table, so the whole text is refused.
            while (byte < 256 && (*table)[byte] != c.unicode())
                ++byte;
            if (byte == 256)
                return std::nullopt;
            bytes.append(char(byte));
        }
        return bytes;
    }
    const Iconv handle = openIconv(entry->iconvName, "UTF-8");
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    // All or nothing here too: a single character the page lacks gives no result, not a partial
    // one.
    if (!handle ||
        !convert(static_cast<iconv_t>(handle.get()), utf8.constData(), size_t(utf8.size()), bytes))
        return std::nullopt;
    return bytes;
}
