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
        PrintError(QStringLiteral("Voir « ostrivanel-purge --help »."));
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

// What a command is doing, as an unexpected error names it.
QString commandActivity(CommandLine::Command command)
{
    switch (command) {
    case CommandLine::Command::Purge:
        return QStringLiteral("la purge");
    case CommandLine::Command::Restore:
        return QStringLiteral("la restauration");
    case CommandLine::Command::DumpTable:
        return QStringLiteral("la lecture de la table");
    default:
        return QString();
    }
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
    // Every error of every command ends here, in the same words; one that is
    // none of ours is said in French too, with what was being done.
    try {
        return runCommand(line);
    } catch (const EUnexpectedError &error) {
        PrintError(error.message());
    } catch (const Exception &error) {
        PrintError(QStringLiteral("Erreur : ") + error.message());
    } catch (...) {
        PrintError(CurrentErrorText(commandActivity(line.command)));
    }
    return ExitStatus::Error;
}
