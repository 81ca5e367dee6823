#pragma once

#include <QByteArray>
#include <QList>

class Session;

// The engine's lock files next to the program, in the order in which they are
// removed when the program starts and when it closes.
QList<QByteArray> ProgramLockFileNames();

// Removes the stale lock files of the program folder and points the session's
// network control folder and private folder at it. The program folder ends
// with the separator. A private folder that cannot be set is left as it was.
void PrepareEngineSession(Session &session, const QByteArray &programFolder);
