#pragma once

#include <QString>
#include <optional>

// Bytes of a BCD field within a record.
constexpr int kParadoxBcdLength = 17;

// The value of a BCD field as exact decimal text ("-12.5", "0", "0.001"), its
// decimals as the field declares them, trailing zeros of the fraction left
// out. Empty optional for a blank value; a null QString for bytes that are no
// BCD value.
std::optional<QString> DecodeParadoxBcd(const char *data, int decimals);
