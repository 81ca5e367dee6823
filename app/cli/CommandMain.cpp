#include "app/cli/CommandMain.h"

#include "app/cli/CommandLine.h"
#include "app/cli/CommandOutput.h"
#include "app/cli/DumpTableCommand.h"
#include "app/cli/PurgeCommand.h"
#include "app/cli/RestoreCommand.h"
#include "common/Exception.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

int runCommand(const CommandLine &line)
{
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
        PrintError(QStringLiteral("Voir «\u00A0ostrivanel-purge --help\u00A0»."));
        return ExitStatus::Usage;
    case CommandLine::Command::Purge:
        return RunPurgeCommand(line);
    case CommandLine::Command::Restore:
        return RunRestoreCommand(line);
    case CommandLine::Command::DumpTable:
        return RunDumpTableCommand(line);
    }
    return ExitStatus::Usage;
}

} // namespace

int RunCommandLine(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // Arguments by their exact bytes: paths need not be valid in any encoding.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    const CommandLine line = ParseCommandLine(arguments);
    // Every error of every command ends here, in the same words.
    try {
        return runCommand(line);
    } catch (const std::exception &error) {
        PrintError(QStringLiteral("Erreur : ") + ErrorMessage(error));
    }
    return ExitStatus::Error;
}
