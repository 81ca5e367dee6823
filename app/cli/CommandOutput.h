#pragma once

#include <QString>

// Lines of the commands: results on standard output, messages on standard
// error, each message after the program's name so that a mail from cron
// says who wrote it.
void PrintOut(const QString &line);
void PrintError(const QString &line);
// A message that says what the command is doing; --quiet leaves it out.
void PrintInfo(const QString &line);
void SetQuiet(bool quiet);
bool IsQuiet();

// The name before each message.
QString MessagePrefix();
// Each line of text after the name; blank lines are left out.
QString PrefixedLines(const QString &text);

// True when the stream of that descriptor is a terminal.
bool IsTerminal(int fd);

// Asks question on the terminal, "(o/N)", until the answer is yes (o, oui,
// y, yes) or no (n, non, no), in any case; Enter alone and the end of the
// input are no.
bool AskYesNo(const QString &question);
