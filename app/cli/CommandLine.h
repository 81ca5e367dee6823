#pragma once

#include "app/cli/ExitStatus.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the program was asked to do on its command line.
struct CommandLine {
    enum class Command { Window, Purge, Restore, DumpTable, Help, Version, UsageError };

    Command command = Command::Window;
    // purge: the base folder or its marker file; restore: the journal; dump-table: the table.
    QByteArray target;
    bool letters = false;
    bool images = false;
    bool docs = false;
    bool move = false;
    QByteArray backupFolder;
    bool dryRun = false;
    // "-": standard output.
    QByteArray reportFile;
    bool yes = false;
    bool force = false;
    // No progress and no account of the steps: errors and the outcome only.
    bool quiet = false;
    // --min-age: files changed less than this many seconds ago stay.
    qint64 minAgeSeconds = 0;
    // UsageError: what is wrong, in French.
    QString error;
};

// Seconds of a duration written as a whole number and a unit: "45s", "30m",
// "12h", "7d" (or "7j"). -1 when it cannot be read.
qint64 ParseDuration(const QByteArray &text);

// Reads the arguments that follow the program's name.
CommandLine ParseCommandLine(const QList<QByteArray> &arguments);

// The text of --help.
QString HelpText();

// The program's version as --version prints it.
QString VersionLine();
