#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

// The DOS and Windows code pages in which Paradox tables store their text.

bool IsSupportedCodePage(int codePage);

// Raises EDatabaseError for a code page that is not supported.
QString DecodeCodePage(QByteArrayView bytes, int codePage);

// Empty optional when a character has no byte in that code page; raises
// EDatabaseError for a code page that is not supported.
std::optional<QByteArray> EncodeCodePage(QStringView text, int codePage);
