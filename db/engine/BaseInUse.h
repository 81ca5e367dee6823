#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The engine's files that tell that another workstation works in a base, as
// paths, when another program holds them (LockFileHeld): "PARADOX.LCK",
// "PDOXUSRS.LCK" and "PDOXUSRS.NET" of the base folder, then "PDOXUSRS.NET"
// of the program folder (the engine's network control folder). Each is
// found whatever the letter case of its name. Empty when none is held.
// Changes nothing.
QList<QByteArray> HeldBaseLockFiles(const QByteArray &baseFolder, const QByteArray &programFolder);

// What a held file means, naming the files of heldFiles (paths, at least
// one): "Un autre poste travaille dans cette base (fichier verrou
// « PARADOX.LCK » ouvert)."
QString BaseInUseText(const QList<QByteArray> &heldFiles);
