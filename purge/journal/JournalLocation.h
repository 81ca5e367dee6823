#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The folder of the journals: $XDG_STATE_HOME/ostrivanel-purge/journal/, else
// ~/.local/state/ostrivanel-purge/journal/; empty when neither can be formed.
QByteArray JournalFolder();

// A journal's file name from the run's start time, what it records ("purge",
// "restauration") and the base folder (its last name, reduced to safe characters).
QByteArray JournalFileName(const QDateTime &start, const QString &kind,
                           const QByteArray &baseFolder);

// Where a purge's journal goes: the journal folder, and in move mode a copy at
// the root of the backup folder. Raises Exception when the journal folder
// cannot be formed.
QList<QByteArray> PurgeJournalPaths(const QDateTime &start, const QByteArray &baseFolder, bool move,
                                    const QByteArray &backupFolder);
