#pragma once

#include <QByteArray>
#include <QList>

// Removes each named file of the folder, in order, ignoring every failure. A
// file that another program holds (LockFileHeld) stays, silently, and the
// next name is still tried. The names are appended unchanged, so the folder
// must end with the separator.
void RemoveLockFiles(const QByteArray &folder, const QList<QByteArray> &names);
