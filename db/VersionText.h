#pragma once

#include <QString>

// A number in the general format: up to 15 significant digits, no trailing
// zeros, no decimal separator when whole, the user's decimal separator
// (QLocale()) and no group separator. Never an exponent for the quotients of
// VersionText; other values may get one.
QString FloatToStr(double value);

// The version of a base as the wizard shows it: the stored whole number of
// hundredths divided by 100 (450 gives "4,5" where the comma is the decimal
// separator, 400 gives "4").
QString VersionText(int hundredths);
