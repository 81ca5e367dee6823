#pragma once

#include <QList>
#include <QString>

// Exit statuses of the commands.
namespace ExitStatus {
constexpr int Done = 0;
constexpr int Error = 1;
constexpr int Usage = 2;
// Stopped by a safety check: the brake, or a base in use.
constexpr int Braked = 3;
// Done, but some files stayed or were skipped; each was listed.
constexpr int Partial = 4;
// Stopped by signal N: 128 + N.
constexpr int Signalled = 128;
} // namespace ExitStatus

// One exit status as the help, the manual page and the README list it.
struct ExitStatusMeaning {
    // "0", …, "128+N".
    QString code;
    QString meaning;
};

// Every exit status, in order, with its meaning in French.
const QList<ExitStatusMeaning> &ExitStatusMeanings();
