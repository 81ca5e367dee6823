#pragma once

struct CommandLine;

// `dump-table`: writes the Paradox table file named on the command line to
// standard output as CSV, as the purge's queries see it. Raises an
// Exception when the table cannot be read or the output written. Returns
// the exit status.
int RunDumpTableCommand(const CommandLine &line);
