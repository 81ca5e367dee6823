#include "db/VersionText.h"

#include <QLocale>

QString FloatToStr(double value)
{
    // Written in the C locale, then given the user's decimal separator only:
    // the user's locale would also group digits and may use another minus sign.
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text;
}

QString VersionText(int hundredths)
{
    return FloatToStr(static_cast<double>(hundredths) / 100.0);
}
