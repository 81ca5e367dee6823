#pragma once

#include <QString>

// The program's title: the caption of the plain boxes and of the default error box.
// It is kept apart from Qt's display name, which the window system would append
// to every window title.
inline QString ApplicationTitle()
{
    return QStringLiteral("Purge des données des bases Ostrivanel");
}
