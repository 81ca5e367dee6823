/*
 * Formats counts, sizes and labels through one fixed French locale, so that the text does not
 * depend on the machine's language settings.
 */
#include "common/FrenchText.h"

#include <QLocale>

namespace {

const QLocale &french()
{
    static const QLocale locale(QLocale::French, QLocale::France);
    return locale;
}

} // namespace

QString NumberText(qint64 number)
{
    return french().toString(number);
}

QString CountText(qint64 count, const QString &singular, const QString &plural)
{
    return NumberText(count) + u' ' + (count >= -1 && count <= 1 ? singular : plural);
}

QString SizeText(qint64 bytes)
{
    if (bytes < 1024)
        return CountText(bytes, QStringLiteral("octet"), QStringLiteral("octets"));
    const char *const units[] = {"Ko", "Mo", "Go", "To"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    // 1536 bytes become 1.5 and stay in the first unit. The loop stops at the last unit, so larger
    // sizes just show a bigger number of "To".
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return french().toString(value, 'f', 1) + QChar(0x00A0) + QLatin1String(units[unit]);
}

QString FrenchLabel(const QString &label, const QString &value)
{
    return label + QStringLiteral("\u00A0: ") + value;
}
