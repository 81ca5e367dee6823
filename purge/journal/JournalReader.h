#pragma once

#include "purge/journal/JournalEntry.h"

#include <QByteArray>
#include <QList>

// Reads a journal written by JournalWriter. Lines are checked whole; raises
// Exception with a French message naming the file and line when one cannot
// be read.
QList<JournalEntry> ReadJournal(const QByteArray &path);
