#pragma once

struct CommandLine;

// `purge`: sets the base up and connects it as the window's selection does,
// checks the choices, asks for confirmation on the terminal, runs the phases
// with the window's walks and disposal, and prints the outcome. Returns the
// exit status; an error is raised.
int RunPurgeCommand(const CommandLine &line);
