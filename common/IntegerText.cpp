/*
 * Parses whole numbers strictly into 32-bit integers. ParseInteger skips leading spaces and picks
 * the hexadecimal or decimal parser by prefix; an empty optional means the text was refused.
 * StrToInt turns that refusal into an exception and StrToIntDef into the caller's default.
 */
#include "common/IntegerText.h"

#include "common/Exception.h"

#include <cstdint>

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<int> parseHex(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is,
        // and leading zeros do no harm.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    // The bit pattern is kept: "$FFFFFFFF" gives -1 and "$80000000" gives -2147483648.
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

std::optional<int> parseDecimal(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is refused.
    const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
    std::int64_t value = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        value = value * 10 + (u - u'0');
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace

std::optional<int> ParseInteger(QStringView text)
{
    while (!text.isEmpty() && text.front() == u' ')
        text = text.mid(1);
    if (text.startsWith(u'$'))
        return parseHex(text.mid(1));
    if (text.startsWith(u"0x") || text.startsWith(u"0X"))
        return parseHex(text.mid(2));
    // A sign before a hexadecimal prefix also ends up here and is refused: "-$10" fails at the
    // "$".
    return parseDecimal(text);
}

int StrToInt(const QString &text)
{
    const std::optional<int> value = ParseInteger(text);
    if (!value)
        throw EConvertError(QStringLiteral("'%1' n'est pas une valeur entière correcte").arg(text));
    return *value;
}

int StrToIntDef(const QString &text, int defaultValue)
{
    return ParseInteger(text).value_or(defaultValue);
}
