#include "db/ParadoxBcd.h"

namespace {

constexpr int kDigits = 32;
constexpr unsigned kPositive = 0x80;
constexpr unsigned kNotBlank = 0x40;

} // namespace

std::optional<QString> DecodeParadoxBcd(const char *data, int decimals)
{
    // First byte: sign, "not blank", then the number of decimals; then 32
    // digits, one per half byte, every half byte complemented in a negative value.
    const auto head = static_cast<unsigned char>(data[0]);
    if ((head & kNotBlank) == 0)
        return std::nullopt;
    if (decimals < 0 || decimals > kDigits)
        return QString();
    const bool negative = (head & kPositive) == 0;
    const int integerDigits = kDigits - decimals;

    QString integerPart;
    QString fraction;
    for (int i = 0; i < kDigits; ++i) {
        const auto byte = static_cast<unsigned char>(data[1 + i / 2]);
        unsigned digit = (i % 2 == 0 ? byte >> 4 : byte) & 0x0F;
        if (negative)
            digit ^= 0x0F;
        if (digit > 9) {
            // Converters from binary floating point leave noise in the last
            // decimals once the double's precision is spent; the integer
            // part has no such excuse.
            if (i < integerDigits)
                return QString();
            break;
        }
        const QChar c(char16_t(u'0' + digit));
        if (i < integerDigits) {
            if (!integerPart.isEmpty() || digit != 0)
                integerPart.append(c);
        } else {
            fraction.append(c);
        }
    }
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    if (integerPart.isEmpty())
        integerPart = QStringLiteral("0");
    QString text = integerPart;
    if (!fraction.isEmpty())
        text += u'.' + fraction;
    if (negative && text != QLatin1String("0"))
        text.prepend(u'-');
    return text;
}
