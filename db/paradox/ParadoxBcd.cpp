#include "db/paradox/ParadoxBcd.h"

namespace {

constexpr int kDigits = 32;
constexpr unsigned kPositive = 0x80;
constexpr unsigned kNotBlank = 0x40;

bool isBlank(const char *data)
{
    return (static_cast<unsigned char>(data[0]) & kNotBlank) == 0;
}

bool isNegative(const char *data)
{
    return (static_cast<unsigned char>(data[0]) & kPositive) == 0;
}

// The i-th of the 32 digits, every half byte complemented in a negative
// value; above 9 for a half byte that is no digit.
unsigned digitAt(const char *data, int i, bool negative)
{
    const auto byte = static_cast<unsigned char>(data[1 + i / 2]);
    const unsigned digit = (i % 2 == 0 ? byte >> 4 : byte) & 0x0F;
    return negative ? digit ^ 0x0F : digit;
}

// Converters from binary floating point leave noise in the last decimals
// once the double's precision is spent; the integer part has no such excuse.
bool integerDigitsReadable(const char *data, int decimals, bool negative)
{
    for (int i = 0; i < kDigits - decimals; ++i) {
        if (digitAt(data, i, negative) > 9)
            return false;
    }
    return true;
}

} // namespace

bool IsReadableParadoxBcd(const char *data, int decimals)
{
    if (isBlank(data))
        return true;
    return decimals >= 0 && decimals <= kDigits &&
           integerDigitsReadable(data, decimals, isNegative(data));
}

std::optional<QString> DecodeParadoxBcd(const char *data, int decimals, BcdDecimals written)
{
    // First byte: sign, "not blank", then the number of decimals; then 32
    // digits, one per half byte.
    if (isBlank(data))
        return std::nullopt;
    if (!IsReadableParadoxBcd(data, decimals))
        return QString();
    const bool negative = isNegative(data);
    const int integerDigits = kDigits - decimals;

    QString integerPart;
    QString fraction;
    bool nonZero = false;
    for (int i = 0; i < kDigits; ++i) {
        const unsigned digit = digitAt(data, i, negative);
        if (digit > 9)
            break;
        nonZero = nonZero || digit != 0;
        const QChar c(char16_t(u'0' + digit));
        if (i < integerDigits) {
            if (!integerPart.isEmpty() || digit != 0)
                integerPart.append(c);
        } else {
            fraction.append(c);
        }
    }
    if (written == BcdDecimals::Significant) {
        while (fraction.endsWith(u'0'))
            fraction.chop(1);
    }
    if (integerPart.isEmpty())
        integerPart = QStringLiteral("0");
    QString text = integerPart;
    if (!fraction.isEmpty())
        text += u'.' + fraction;
    if (negative && nonZero)
        text.prepend(u'-');
    return text;
}
