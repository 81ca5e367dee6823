#pragma once

#include <QByteArray>

// Brings a folder path into the form the whole program uses: empty, or ending
// with the separator, so that a name can be appended directly.
QByteArray AddBackslash(const QByteArray &path);
