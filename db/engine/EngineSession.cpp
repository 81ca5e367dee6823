#include "db/engine/EngineSession.h"

#include "common/Common.h"
#include "common/Exception.h"
#include "db/Session.h"
#include "db/engine/LockFiles.h"

#include <QFile>

namespace {

// Only a to z change: accented letters keep their case, as the engine compares them.
QByteArray UpperCaseAscii(QByteArray text)
{
    for (char &c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

} // namespace

QList<QByteArray> ProgramLockFileNames()
{
    return {QByteArrayLiteral("PARADOX.LCK"), QByteArrayLiteral("PDOXUSRS.LCK"),
            QByteArrayLiteral("PDOXUSRS.NET")};
}

void PrepareEngineSession(Session &session, const QByteArray &programFolder)
{
    RemoveLockFiles(programFolder, ProgramLockFileNames());

    session.setNetFileDir(QFile::decodeName(programFolder));

    const QByteArray currentPrivateDir =
        UpperCaseAscii(AddBackslash(QFile::encodeName(session.PrivateDir())));
    if (currentPrivateDir == UpperCaseAscii(programFolder))
        return;
    try {
        session.setPrivateDir(QFile::decodeName(programFolder));
    } catch (const Exception &) {
        // The session keeps its former private folder; start-up goes on silently.
    }
}
