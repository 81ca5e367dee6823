#pragma once

struct CommandLine;

// `restore`: puts back the files that a journal says were moved, writes its
// own journal, lists what it skipped or refused and prints the totals.
// Returns the exit status: Done when every file is back or in place, Partial
// when some were skipped or lines refused or unreadable. A journal refused
// as a whole or unreadable raises an error.
int RunRestoreCommand(const CommandLine &line);
