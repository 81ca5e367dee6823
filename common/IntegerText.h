#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Whole numbers written as the run-time library reads them: optional leading
// blanks, then either a decimal number with an optional sign that fits in 32
// signed bits, or a hexadecimal number introduced by "$", "0x" or "0X" whose
// value fits in 32 bits (taken as its 32-bit pattern). Nothing may follow.
std::optional<int> ParseInteger(QStringView text);

// Raises EConvertError "'<text>' n'est pas une valeur entière correcte".
int StrToInt(const QString &text);

int StrToIntDef(const QString &text, int defaultValue);
