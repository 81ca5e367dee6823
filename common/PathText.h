#pragma once

#include <QByteArray>
#include <QString>

// A path as text for journals and messages: UTF-8 as it is, every byte that is
// not part of valid UTF-8 as \xNN, and a backslash that would read as such an
// escape as \x5C, so that PathFromText gives back the exact bytes.
QString PathText(const QByteArray &path);
QByteArray PathFromText(const QString &text);
