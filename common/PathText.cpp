/*
 * Turns byte paths into text and back without losing a byte. PathText copies each valid UTF-8
 * sequence whole and escapes the rest byte by byte; PathFromText undoes the escapes. Both look for
 * the same four-character pattern, so a change to one must be made in the other or the round trip
 * breaks.
 */
#include "common/PathText.h"

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Length of the valid UTF-8 sequence at position i, or 0.
qsizetype utf8Length(const QByteArray &bytes, qsizetype i)
{
    const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    qsizetype length = 0;
    unsigned int minimum = 0;
    unsigned int code = 0;
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only begin overlong forms, so they are refused as lead bytes.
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
    if (i + length > bytes.size())
        return 0;
    for (qsizetype k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 gives 0, below 0x800) and surrogates (ED A0 80 gives
    // 0xD800). QString::fromUtf8 would replace them, and the original bytes would be lost.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

QByteArray hexEscape(unsigned char byte)
{
    // Only the digits are put in upper case; the "x" must stay lower case to be recognised on the
    // way back.
    return QByteArrayLiteral("\\x") + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
}

} // namespace

QString PathText(const QByteArray &path)
{
    QByteArray text;
    for (qsizetype i = 0; i < path.size();) {
        const char c = path[i];
        if (c == '\\' && i + 3 < path.size() && path[i + 1] == 'x' && isHex(path[i + 2]) &&
            isHex(path[i + 3])) {
            // Only the backslash is escaped: \x41 becomes \x5Cx41, its "x41" being copied as
            // ordinary characters. A backslash that starts no such pattern stays as it is.
            text += hexEscape('\\');
            ++i;
            continue;
        }
        const qsizetype length = utf8Length(path, i);
        if (length == 0) {
            text += hexEscape(static_cast<unsigned char>(c));
            ++i;
            continue;
        }
        text += path.mid(i, length);
        i += length;
    }
    return QString::fromUtf8(text);
}

QByteArray PathFromText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    for (qsizetype i = 0; i < utf8.size();) {
        if (utf8[i] == '\\' && i + 3 < utf8.size() && utf8[i + 1] == 'x' && isHex(utf8[i + 2]) &&
            isHex(utf8[i + 3])) {
            bytes += static_cast<char>(utf8.mid(i + 2, 2).toInt(nullptr, 16));
            // Steps past the whole escape, so a decoded backslash is not read again: \x5Cx41 gives
            // back \x41, not "A".
            i += 4;
            continue;
        }
        bytes += utf8[i];
        ++i;
    }
    return bytes;
}
