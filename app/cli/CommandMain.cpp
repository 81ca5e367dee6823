#include "app/cli/CommandMain.h"

#include "app/cli/CommandLine.h"
#include "app/cli/CommandOutput.h"
#include "app/cli/PurgeCommand.h"
#include "app/cli/RestoreCommand.h"
#include "db/paradox/ParadoxTableDump.h"

#include <QCoreApplication>
#include <cstdio>

int RunCommandLine(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // Arguments by their exact bytes: paths need not be valid in any encoding.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    const CommandLine line = ParseCommandLine(arguments);
    switch (line.command) {
    case CommandLine::Command::Window:
        break;
    case CommandLine::Command::Help:
        PrintOut(HelpText());
        return ExitStatus::Done;
    case CommandLine::Command::Version:
        PrintOut(VersionLine());
        return ExitStatus::Done;
    case CommandLine::Command::UsageError:
        PrintError(line.error);
        PrintError(QStringLiteral("Voir « ostrivanel-purge --help »."));
        return ExitStatus::Usage;
    case CommandLine::Command::Purge:
        return RunPurgeCommand(line);
    case CommandLine::Command::Restore:
        return RunRestoreCommand(line);
    case CommandLine::Command::DumpTable:
        return RunDumpTableCommand(QCoreApplication::arguments().mid(2), stdout, stderr);
    }
    return ExitStatus::Usage;
}
