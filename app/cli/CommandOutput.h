#pragma once

#include <QString>

// Lines of the commands: results on standard output, messages on standard error.
void PrintOut(const QString &line);
void PrintError(const QString &line);

// True when the stream of that descriptor is a terminal.
bool IsTerminal(int fd);
