#pragma once

#include <QByteArray>
#include <QString>
#include <sys/stat.h>
#include <sys/types.h>

// Whether a journal may be trusted to say which files to move, judged as ssh
// judges a key file: it must be a regular file that neither its group nor
// others may write, owned by user (the one who restores) or by root. Empty
// when it may; otherwise the French message that refuses it, naming path and
// saying how to put it right.
QString JournalTrustRefusal(const QByteArray &path, const struct stat &info, uid_t user);
