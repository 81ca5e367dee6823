#pragma once

struct CommandLine;

// `restore`: puts back the files that a journal says were moved, writes its
// own journal, lists what it skipped or refused and prints the totals.
// Returns the exit status: Done when every file is back or in place, Partial
// when some were skipped or lines refused or unreadable, Error when the
// journal is refused as a whole or cannot be read.
int RunRestoreCommand(const CommandLine &line);
