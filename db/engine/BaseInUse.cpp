/*
 * Finds which Paradox lock files around a base are held open and words the message that names
 * them. HeldBaseLockFiles returns full paths, and BaseInUseText reduces these to file names, each
 * shown once.
 */
#include "db/engine/BaseInUse.h"

#include "common/AddBackslash.h"
#include "common/FileSystem.h"
#include "db/engine/LockFileProbe.h"

#include <QFile>
#include <QStringList>

namespace {

void addHeld(QList<QByteArray> &held, const QByteArray &folder, const QByteArray &name)
{
    const QByteArray path = FindFileNoCase(AddBackslash(folder), name);
    // An empty path means that no such file was found, so there is nothing to probe.
    if (!path.isEmpty() && LockFileHeld(path))
        held.append(path);
}

} // namespace

QList<QByteArray> HeldBaseLockFiles(const QByteArray &baseFolder, const QByteArray &programFolder)
{
    QList<QByteArray> held;
    for (const QByteArray &name :
         {QByteArrayLiteral("PARADOX.LCK"), QByteArrayLiteral("PDOXUSRS.LCK"),
          QByteArrayLiteral("PDOXUSRS.NET")})
        addHeld(held, baseFolder, name);
    addHeld(held, programFolder, QByteArrayLiteral("PDOXUSRS.NET"));
    return held;
}

QString BaseInUseText(const QList<QByteArray> &heldFiles)
{
    QStringList names;
    for (const QByteArray &path : heldFiles) {
        const QString name =
            QStringLiteral("«\u00A0%1\u00A0»").arg(QFile::decodeName(ExtractFileName(path)));
        // PDOXUSRS.NET can be held in both folders; it is then named once and the singular
        // sentence is used.
        if (!names.contains(name))
            names.append(name);
    }
    // An empty list gives an empty name here and still yields the singular sentence, so the text
    // only makes sense for at least one file.
    QString list = names.value(0);
    for (qsizetype i = 1; i < names.size(); ++i)
        list += (i + 1 == names.size() ? QStringLiteral(" et ") : QStringLiteral(", ")) + names[i];
    return names.size() > 1
               ? QStringLiteral("Un autre poste travaille dans cette base (fichiers verrous %1 "
                                "ouverts).")
                     .arg(list)
               : QStringLiteral("Un autre poste travaille dans cette base (fichier verrou %1 "
                                "ouvert).")
                     .arg(list);
}
