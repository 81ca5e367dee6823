#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// A purge journal as the restore dialog lists it.
struct JournalSummary {
    QByteArray path;
    QDateTime date;
    // The base folder that its moves came from; the name's base part when
    // no move shows it.
    QString base;
    // Files moved (or announced as moving) and their bytes.
    int files = 0;
    qint64 bytes = 0;
};

// The purge journals in folders (the journal folder, the roots of backup
// folders), newest first; a journal found in two of them (its copy at the
// backup's root) is listed once, from the first folder. A file that cannot
// be read is left out.
QList<JournalSummary> FindJournals(const QList<QByteArray> &folders);

// The summary of one journal; nothing read when it cannot be opened.
JournalSummary SummarizeJournal(const QByteArray &path);
