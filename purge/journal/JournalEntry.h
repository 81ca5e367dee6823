#pragma once

#include "common/LocalTime.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// One line of a journal: a file disposed of, or one that stayed.
struct JournalEntry {
    QDateTime time;
    QString phase;
    // "supprimé", "déplacé" or "conservé" (then destination holds the reason);
    // "remarque": what the run says of a folder (source), in destination.
    QString action;
    // Absolute paths, by their exact bytes.
    QByteArray source;
    QByteArray destination;
    // The file's size in bytes and modification time before it went; -1 and
    // invalid when unknown.
    qint64 size = -1;
    QDateTime modified;
};

namespace JournalAction {
inline const QString Deleted = QStringLiteral("supprimé");
inline const QString Moved = QStringLiteral("déplacé");
inline const QString Kept = QStringLiteral("conservé");
inline const QString Noted = QStringLiteral("remarque");
// What a dry run's report says would happen.
inline const QString WouldDelete = QStringLiteral("à supprimer");
inline const QString WouldMove = QStringLiteral("à déplacer");

// True when destination holds a text of ours rather than a path.
inline bool DestinationIsText(const QString &action)
{
    return action == Kept || action == Noted;
}
} // namespace JournalAction

// The line that closes intention: the same file and phase, now, with that
// action and destination.
inline JournalEntry OutcomeOf(const JournalEntry &intention, const QString &action,
                              const QByteArray &destination)
{
    JournalEntry entry = intention;
    entry.time = LocalTimeNow();
    entry.action = action;
    entry.destination = destination;
    return entry;
}
