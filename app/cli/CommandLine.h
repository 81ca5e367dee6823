#pragma once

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
    QByteArray reportFile;
    bool yes = false;
    bool force = false;
    // UsageError: what is wrong, in French.
    QString error;
};

// Reads the arguments that follow the program's name.
CommandLine ParseCommandLine(const QList<QByteArray> &arguments);

// The text of --help.
QString HelpText();

// The program's version as --version prints it.
QString VersionLine();

// Exit statuses of the commands.
namespace ExitStatus {
constexpr int Done = 0;
constexpr int Error = 1;
constexpr int Usage = 2;
constexpr int Braked = 3;
// Done, but some files stayed or were skipped, each listed with its reason.
constexpr int Partial = 4;
} // namespace ExitStatus
