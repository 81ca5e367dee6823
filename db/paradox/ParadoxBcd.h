#pragma once

#include <QString>
#include <optional>

// Bytes of a BCD field within a record.
constexpr int kParadoxBcdLength = 17;

// How the decimals of a BCD value are written out.
enum class BcdDecimals {
    Significant, // trailing zeros of the fraction left out: "1.2", "0"
    Declared     // every decimal the field declares, as stored: "1.20", "0.00"
};

// The value of a BCD field as exact decimal text ("-12.5", "0", "0.001"), its
// decimals as the field declares them. Digits past the last one a converter
// from binary floating point left readable are no digits and are left out.
// Empty optional for a blank value; a null QString for bytes that are no BCD
// value.
std::optional<QString> DecodeParadoxBcd(const char *data, int decimals,
                                        BcdDecimals written = BcdDecimals::Significant);

// False exactly when DecodeParadoxBcd gives a null QString for these bytes,
// without building the text.
bool IsReadableParadoxBcd(const char *data, int decimals);
