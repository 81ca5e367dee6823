#pragma once

struct CommandLine;

// `restore`: puts back the files that a journal says were moved, writes its
// own journal, lists what it skipped and prints the totals. Returns the exit status.
int RunRestoreCommand(const CommandLine &line);
