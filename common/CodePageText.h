#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

// Text in the DOS and Windows code pages, converted by the C library's iconv.
// HP Roman-8, which has no Windows number, goes by IBM's number for it.
constexpr int kRoman8CodePage = 1051;

bool IsKnownCodePage(int codePage);

// Every byte gives a character: one the code page leaves undefined becomes
// the C1 control of the same value (0x80 to 0x9F, as Windows does) or a
// private-use character (U+F700 plus the byte), so no two texts read alike.
// A null QString for a code page that is not known.
QString DecodeCodePage(QByteArrayView bytes, int codePage);

// Empty optional when the code page is not known or a character has no bytes in it.
std::optional<QByteArray> EncodeCodePage(QStringView text, int codePage);
