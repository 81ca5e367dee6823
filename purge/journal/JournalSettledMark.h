#pragma once

// A purge journal every intention of which has its outcome carries a mark
// saying so, with the size it had then: the recovery of stopped runs passes
// over it without reading it, and a journal that grew since is read again.
// The mark is an extended attribute of the file; where the file system keeps
// none, there is no mark and every journal is read, as it would be anyway.

// Puts the journal's content on disk, then marks it settled at its size.
void MarkJournalSettled(int journalFd);

// True when the journal bears the mark of its present size.
bool JournalMarkedSettled(int journalFd);
