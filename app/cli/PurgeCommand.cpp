/*
 * Runs a purge from the command line and turns its outcome into messages and an exit status. The
 * line becomes a request, whose choices are checked first; then the base folder is found, the base
 * connected and the run started with a terminal gauge and terminal questions. Each step that fails
 * returns its status at once, so nothing later is reached. A failure inside the run is raised
 * again as an exception.
 */
#include "app/cli/PurgeCommand.h"

#include "app/cli/CommandLine.h"
#include "app/cli/CommandOutput.h"
#include "app/cli/EnvironmentLogin.h"
#include "app/cli/ExitStatus.h"
#include "app/cli/StopSignals.h"
#include "app/cli/TerminalProgress.h"
#include "app/cli/TerminalQuestions.h"
#include "common/Common.h"
#include "common/FileSystem.h"
#include "common/FrenchText.h"
#include "common/PathText.h"
#include "db/ConnectedBase.h"
#include "db/Session.h"
#include "db/VersionText.h"
#include "purge/OutcomeText.h"
#include "purge/PurgeChecks.h"
#include "purge/PurgeOptions.h"
#include "purge/PurgeRun.h"
#include "purge/journal/JournalWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <exception>
#include <optional>
#include <sys/stat.h>

namespace {

QString pathText(const QByteArray &path)
{
    return PathText(path);
}

// The base folder of BASE: the folder itself, or the folder of its marker file.
std::optional<QByteArray> baseFolderOf(const QByteArray &target)
{
    const QByteArray path = AbsolutePath(target);
    struct stat info;
    // stat follows symbolic links, so a link to a folder counts as that folder. Any failure, a
    // denied access included, gives no folder.
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    if (S_ISDIR(info.st_mode))
        return AddBackslash(path);
    return ExtractFilePath(path);
}

// The choices that need no base are checked before anything is touched;
// nothing when they pass.
std::optional<int> refusedChoices(const PurgeOptions &options)
{
    // One message is given at a time: a missing choice hides a missing backup folder.
    if (!options.choices.any()) {
        PrintError(PurgeCheckText(PurgeCheck::NothingChosen));
        PrintError(FrenchLabel(QStringLiteral("Choisissez au moins une de ces options"),
                               QStringLiteral("--letters (courriers), --images (images), --docs "
                                              "(documents externes).")));
        return ExitStatus::Usage;
    }
    if (options.move && options.backupFolder.isEmpty()) {
        PrintError(PurgeCheckText(PurgeCheck::NoBackupFolder));
        return ExitStatus::Usage;
    }
    return std::nullopt;
}

// Leaves options.baseFolder unset; purge() fills it once the folder has been found.
PurgeRequest requestOf(const CommandLine &line)
{
    PurgeRequest request;
    PurgeOptions &options = request.options;
    options.choices.letters = line.letters;
    options.choices.images = line.images;
    options.choices.docs = line.docs;
    options.move = line.move;
    // An empty folder is not made absolute, because refusedChoices knows a missing one by its
    // emptiness.
    if (line.move && !line.backupFolder.isEmpty())
        options.backupFolder = AbsolutePath(line.backupFolder);
    // applicationDirPath needs the QCoreApplication to exist already. The folder is kept as file
    // name bytes, like the other paths.
    request.programFolder = AddBackslash(QFile::encodeName(QCoreApplication::applicationDirPath()));
    request.dryRun = line.dryRun;
    request.minAgeSeconds = line.minAgeSeconds;
    // The name that stands for standard output must stay as typed; made absolute, it would become
    // an ordinary file path.
    if (!line.reportFile.isEmpty())
        request.reportPath = JournalWriter::isStandardOutput(line.reportFile)
                                 ? line.reportFile
                                 : AbsolutePath(line.reportFile);
    return request;
}

QString connectErrorText(const BaseConnectResult &connected, const QByteArray &baseFolder)
{
    // Other steps bring their own error text. A failure at SetUp names the folder, and explains
    // the marker file when no error text came with it.
    if (connected.step != BaseConnectStep::SetUp)
        return QStringLiteral("Erreur : ") + connected.error;
    return FrenchLabel(QStringLiteral("Erreur : la base du dossier «\u00A0%1\u00A0» ne peut pas "
                                      "être ouverte")
                           .arg(pathText(baseFolder)),
                       connected.error.isEmpty()
                           ? QStringLiteral("son fichier VORTANIX.VER ne nomme ni serveur et "
                                            "base SQL Server, ni alias.")
                           : connected.error);
}

// What the terminal says of a run's outcome, and the exit status.
int toldOutcome(const PurgeOutcome &outcome, const CommandLine &line)
{
    const bool move = line.move;
    switch (outcome.end) {
    case PurgeEnd::Refused:
        if (outcome.refusedAt == PurgeGate::Checks)
            PrintError(PurgeCheckText(outcome.check));
        // A base in use gives 3 and the other refusals give 2. Just the failed checks are worded
        // here.
        return outcome.refusedAt == PurgeGate::BaseInUse ? ExitStatus::Braked : ExitStatus::Usage;
    case PurgeEnd::Failed:
        // The journal is named before the rethrow, as nothing after it runs in this function.
        if (!outcome.journalPaths.isEmpty())
            PrintError(JournalText(outcome.journalPaths.first()));
        std::rethrow_exception(outcome.failure);
    case PurgeEnd::Stopped:
        // The signal number can still be read once the StopSignals object is gone, since its
        // destructor does not clear it. SIGTERM, 15, gives 143. A stop without a signal goes on to
        // the usual summary below.
        if (StopSignals::received() != 0) {
            PrintError(StoppedOutcomeText(outcome, move, line.dryRun));
            return ExitStatus::Signalled + StopSignals::received();
        }
        break;
    case PurgeEnd::Done:
        break;
    }
    // The backup folder is shown as the user typed it, not in its absolute form.
    PrintOut(PurgeOutcomeText(move, outcome.total, pathText(line.backupFolder), line.dryRun));
    const QString space = OutcomeSpaceText(outcome, move, line.dryRun);
    if (!space.isEmpty())
        PrintOut(space);
    const int stayed = outcome.figures.failed + outcome.figures.unsettled;
    if (stayed > 0)
        PrintError(StayedFilesListedText(stayed));
    // Kept by --quiet: a job run from a timer must learn which journal to restore.
    for (const QByteArray &path : outcome.journalPaths)
        PrintError(JournalText(path));
    // The brake wins over files that stayed: a braked run with 3 failures returns Braked, not
    // Partial.
    if (outcome.braked)
        return ExitStatus::Braked;
    // With 2 failed and 1 unsettled, stayed is 3 and a real run returns Partial; a dry run returns
    // Done with the same figures.
    return stayed > 0 && !line.dryRun ? ExitStatus::Partial : ExitStatus::Done;
}

int purge(const CommandLine &line)
{
    // Set before the first message, so that it holds for the whole command.
    SetQuiet(line.quiet);
    PurgeRequest request = requestOf(line);
    // Checked before the folder is looked up and the base connected, so a wrong option costs no
    // connection.
    if (const std::optional<int> refused = refusedChoices(request.options))
        return *refused;
    const std::optional<QByteArray> baseFolder = baseFolderOf(line.target);
    if (!baseFolder) {
        PrintError(FrenchLabel(QStringLiteral("Base introuvable"), pathText(line.target)));
        return ExitStatus::Error;
    }
    request.options.baseFolder = *baseFolder;

    // Declared before the base, which is given its address, so it is destroyed after it.
    EnvironmentLogin login;
    // A dry run leaves the engine's store, the lock files and the marker file alone.
    ConnectedBase base(Session::Default(),
                       {request.programFolder, *baseFolder, !line.dryRun, &login,
                        [](const QString &status) { PrintInfo(status); }});
    if (!base.connected()) {
        PrintError(connectErrorText(base.result(), *baseFolder));
        return ExitStatus::Error;
    }
    PrintInfo(
        FrenchLabel(QStringLiteral("Base sélectionnée"),
                    QStringLiteral("%1 (version %2)")
                        .arg(pathText(*baseFolder), VersionText(base.result().versionHundredths))));

    // The words follow both the move and the dry run choice, and the gauge uses them to count the
    // files disposed of.
    const DisposedWords words = DisposedWordsOf(line.move, line.dryRun);
    TerminalProgress progress(stderr, IsTerminal(2), words.one, words.many);
    progress.setQuiet(line.quiet);
    TerminalQuestions questions(line, progress);
    const PurgeOutcome outcome =
        PurgeRun(request, base.table(), base.query(), progress, questions).run();
    // Closes the gauge's line first; otherwise the outcome would be printed on the end of it.
    progress.finish();
    return toldOutcome(outcome, line);
}

} // namespace

int RunPurgeCommand(const CommandLine &line)
{
    return purge(line);
}
