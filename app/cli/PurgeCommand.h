#pragma once

struct CommandLine;

// `purge`: builds the run's request from the line, connects the base as the
// window's selection does, answers the run's questions at the terminal (or by
// --yes, --force, --dry-run) and prints the outcome. Returns the exit status;
// an error is raised.
int RunPurgeCommand(const CommandLine &line);
