#pragma once

// Runs the command given on the command line (argc > 1), without a window
// and without a display. Returns the exit status.
int RunCommandLine(int argc, char **argv);
