#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <sys/stat.h>

// How long a table file that keeps changing is waited for, in all, before
// its read gives up: long enough for the records application to finish a
// write, short enough that the user is not left without an answer.
constexpr std::chrono::milliseconds kTableSettleBound{30000};

// What one reading of a table file made of it.
enum class TableFileVerdict {
    Read,     // the content is good
    Declined, // not the reader's to judge; nothing more is tried
    Damaged   // the content cannot be read
};

struct TableFileRead {
    bool found = false; // false: no regular file could be opened at path
    TableFileVerdict verdict = TableFileVerdict::Damaged;
    struct stat info {}; // the file's state during the reading that counts
};

// Opens the table file at path afresh and lets read judge its content, the
// file's state being info. A reading counts only when the file was at rest
// before it (see IsAtRest), and when after it the file is in the same state
// and path still names it: otherwise the file is read again. Content found
// damaged while the file was changed only just before does not count
// either: it is read again once the file has been at rest for a while.
// Gives the first reading that counts; a file that reads damaged while at
// rest is damaged. Raises EDatabaseError saying that tableName is being
// modified by another workstation when no reading counted within bound (a
// bound of 0: one reading). fromServer: see FileStateOf.
TableFileRead
ReadTableFileAtRest(const QByteArray &path, const QString &tableName,
                    std::chrono::milliseconds bound, bool fromServer,
                    const std::function<TableFileVerdict(int fd, const struct stat &info)> &read);

// The message of that error.
QString TableBeingModifiedText(const QString &tableName);
