#include "app/cli/PurgeCommand.h"

#include "app/cli/CommandLine.h"
#include "app/cli/CommandOutput.h"
#include "app/cli/EnvironmentLogin.h"
#include "app/cli/StopSignals.h"
#include "app/cli/TerminalProgress.h"
#include "common/Common.h"
#include "common/Exception.h"
#include "common/FileSystem.h"
#include "common/FrenchText.h"
#include "common/PathText.h"
#include "db/BaseConnect.h"
#include "db/BaseSetup.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/Session.h"
#include "db/Table.h"
#include "db/VersionText.h"
#include "db/engine/BaseInUse.h"
#include "db/engine/Engine.h"
#include "db/engine/EngineSession.h"
#include "purge/MassDisposalBrake.h"
#include "purge/OutcomeText.h"
#include "purge/PurgeChecks.h"
#include "purge/PurgeOptions.h"
#include "purge/PurgePhase.h"
#include "purge/PurgeRun.h"
#include "purge/journal/JournalEntry.h"
#include "purge/journal/JournalWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    if (S_ISDIR(info.st_mode))
        return AddBackslash(path);
    return ExtractFilePath(path);
}

// The brake: at a terminal, unless --yes was given, the user is asked;
// otherwise the folder stays, unless --force was given.
class CommandLineGuard : public MassDisposalGuard {
public:
    CommandLineGuard(const CommandLine &line, TerminalProgress &progress)
        : m_force(line.force), m_ask(!line.yes && !line.dryRun && IsTerminal(0)),
          m_progress(progress)
    {
    }

    bool confirmMassDisposal(const MassDisposal &disposal) override
    {
        m_progress.endLine();
        if (m_force) {
            PrintError(MassDisposalQuestion(disposal));
            PrintError(QStringLiteral("--force\u00A0: le dossier est purgé malgré tout."));
            return true;
        }
        if (m_ask) {
            if (AskYesNo(MassDisposalQuestion(disposal)))
                return true;
            PrintError(QStringLiteral("Dossier non purgé."));
            return false;
        }
        PrintError(MassDisposalQuestion(disposal));
        PrintError(
            QStringLiteral("Dossier non purgé\u00A0: relancez avec --force pour le purger."));
        return false;
    }

private:
    bool m_force;
    bool m_ask;
    TerminalProgress &m_progress;
};

// The base is let go as the window does when it closes.
void closeBase(Table &table, Query &query, Database &database, const QByteArray &programFolder,
               bool dryRun)
{
    // A dry run writes nothing anywhere, lock files included.
    if (dryRun) {
        table.Close();
        query.Close();
        database.setConnected(false);
        return;
    }
    DisconnectBase(database, table, query, programFolder);
}

// The confirmation of a run: asked on the terminal, refused without one.
bool confirmed(const CommandLine &line, const PurgeOptions &options)
{
    if (line.yes)
        return true;
    if (!IsTerminal(0)) {
        PrintError(PurgeConfirmationText(options));
        PrintError(QStringLiteral("Pas de terminal pour répondre\u00A0: purge refusée (relancez "
                                  "avec --yes pour confirmer d'avance)."));
        return false;
    }
    if (AskYesNo(PurgeConfirmationText(options)))
        return true;
    PrintError(QStringLiteral("Purge annulée."));
    return false;
}

int purge(const CommandLine &line)
{
    SetQuiet(line.quiet);
    PurgeOptions options;
    options.choices.letters = line.letters;
    options.choices.images = line.images;
    options.choices.docs = line.docs;
    options.move = line.move;
    if (line.move && !line.backupFolder.isEmpty())
        options.backupFolder = AbsolutePath(line.backupFolder);
    // The choices that need no base are checked before anything is touched.
    if (!options.choices.any()) {
        PrintError(PurgeCheckText(PurgeCheck::NothingChosen));
        PrintError(QStringLiteral("Choisissez au moins une de ces options\u00A0: --letters "
                                  "(courriers), --images (images), --docs (documents externes)."));
        return ExitStatus::Usage;
    }
    if (options.move && options.backupFolder.isEmpty()) {
        PrintError(PurgeCheckText(PurgeCheck::NoBackupFolder));
        return ExitStatus::Usage;
    }

    const std::optional<QByteArray> baseFolder = baseFolderOf(line.target);
    if (!baseFolder) {
        PrintError(QStringLiteral("Base introuvable : %1").arg(pathText(line.target)));
        return ExitStatus::Error;
    }
    options.baseFolder = *baseFolder;

    const QByteArray programFolder =
        AddBackslash(QFile::encodeName(QCoreApplication::applicationDirPath()));
    Session &session = Session::Default();
    // A dry run leaves the engine's store, the lock files and the marker file alone.
    Engine::setStoreCreation(!line.dryRun);
    if (!line.dryRun)
        PrepareEngineSession(session, programFolder);

    EnvironmentLogin login;
    Database database(session);
    database.setLoginHandler(&login);
    Table table(session);
    Query query(session);
    BaseSetup setup(session, programFolder);
    setup.setWritesAllowed(!line.dryRun);

    const BaseConnectResult connected =
        ConnectBase(setup, database, table, query, options.baseFolder,
                    [](const QString &status) { PrintInfo(status); });
    switch (connected.step) {
    case BaseConnectStep::SetUp:
        PrintError(
            QStringLiteral("Erreur : la base du dossier \"%1\" ne peut pas être ouverte : %2")
                .arg(pathText(options.baseFolder),
                     connected.error.isEmpty()
                         ? QStringLiteral("son fichier VORTANIX.VER ne nomme ni serveur et "
                                          "base SQL Server, ni alias.")
                         : connected.error));
        return ExitStatus::Error;
    case BaseConnectStep::Connect:
    case BaseConnectStep::VersionQuery:
        PrintError(QStringLiteral("Erreur : ") + connected.error);
        return ExitStatus::Error;
    case BaseConnectStep::Done:
        break;
    }
    PrintInfo(QStringLiteral("Base sélectionnée\u00A0: %1 (version %2)")
                  .arg(pathText(options.baseFolder), VersionText(connected.versionHundredths)));

    const PurgeCheck check = CheckPurgeOptions(options, !line.dryRun);
    if (check != PurgeCheck::Passed) {
        PrintError(PurgeCheckText(check));
        return ExitStatus::Usage;
    }
    const QList<QByteArray> held = HeldBaseLockFiles(options.baseFolder, programFolder);
    if (!held.isEmpty()) {
        PrintError(BaseInUseWarning(held));
        if (line.dryRun) {
            PrintError(QStringLiteral("Simulation\u00a0: elle continue."));
        } else if (line.force) {
            PrintError(QStringLiteral("--force\u00a0: la purge a lieu malgré tout\u00a0; les "
                                      "fichiers verrous restent en place."));
        } else {
            PrintError(QStringLiteral("Purge refusée\u00a0: relancez quand les autres postes ont "
                                      "fermé l'application, ou avec --force."));
            closeBase(table, query, database, programFolder, line.dryRun);
            return ExitStatus::Braked;
        }
    }
    if (!line.dryRun && !confirmed(line, options))
        return ExitStatus::Usage;

    PurgeRequest request;
    request.options = options;
    request.dryRun = line.dryRun;
    request.minAgeSeconds = line.minAgeSeconds;
    if (!line.reportFile.isEmpty())
        request.reportPath = JournalWriter::isStandardOutput(line.reportFile)
                                 ? line.reportFile
                                 : AbsolutePath(line.reportFile);

    const QString disposedWord =
        line.dryRun ? (options.move ? QStringLiteral("à déplacer") : QStringLiteral("à supprimer"))
                    : (options.move ? QStringLiteral("déplacés") : QStringLiteral("supprimés"));
    const QString disposedOne =
        line.dryRun ? disposedWord
                    : (options.move ? QStringLiteral("déplacé") : QStringLiteral("supprimé"));
    TerminalProgress progress(stderr, IsTerminal(2), disposedOne, disposedWord);
    progress.setQuiet(line.quiet);
    CommandLineGuard guard(line, progress);
    PurgeRun run(request, table, query, progress, guard);
    run.onDisposed = [&progress] { progress.fileDisposed(); };
    run.onNotice = [&progress](const QString &text) { progress.printLine(text); };
    run.onKept = [&progress](const JournalEntry &entry) {
        progress.printLine(QStringLiteral("Conservé\u00A0: %1 (%2)")
                               .arg(pathText(entry.source), QString::fromUtf8(entry.destination)));
    };

    progress.resetGauge();
    progress.enterPhase(PurgePhase::Counting);
    const StopSignals stopSignals;
    try {
        run.run();
    } catch (...) {
        progress.finish();
        const PurgeOutcome &outcome = run.outcome();
        if (!outcome.journalPaths.isEmpty())
            PrintError(QStringLiteral("Journal : ") + pathText(outcome.journalPaths.first()));
        if (HandlingOwnError())
            throw;
        // Said with the phase it broke, which only the run's progress knows.
        throw EUnexpectedError(CurrentErrorText(PhaseActivityText(progress.phase())));
    }
    progress.finish();
    const PurgeOutcome &outcome = run.outcome();

    const QString journalText = outcome.journalPaths.isEmpty()
                                    ? QStringLiteral("aucun")
                                    : pathText(outcome.journalPaths.first());
    if (outcome.stopped && StopSignals::received() != 0) {
        PrintError(QStringLiteral("Purge interrompue : %1 ; journal : %2")
                       .arg(CountText(outcome.total, QStringLiteral("fichier ") + disposedOne,
                                      QStringLiteral("fichiers ") + disposedWord),
                            journalText));
        closeBase(table, query, database, programFolder, line.dryRun);
        return ExitStatus::Signalled + StopSignals::received();
    }

    const QString backupText = pathText(line.backupFolder);
    PrintOut(line.dryRun ? DryRunOutcomeText(options.move, outcome.total, backupText)
                         : PurgeOutcomeText(options.move, outcome.total, backupText));
    const QString space = OutcomeSpaceText(outcome, options.move, line.dryRun);
    if (!space.isEmpty())
        PrintOut(space);
    const int stayed = outcome.figures.failed + outcome.figures.unsettled;
    if (stayed > 0)
        PrintError(QStringLiteral("%1 ; chacun est cité plus haut et dans le journal.")
                       .arg(CountText(stayed, QStringLiteral("fichier est resté en place"),
                                      QStringLiteral("fichiers sont restés en place"))));
    for (const QByteArray &path : outcome.journalPaths)
        PrintInfo(QStringLiteral("Journal\u00A0: ") + pathText(path));

    closeBase(table, query, database, programFolder, line.dryRun);
    if (outcome.braked)
        return ExitStatus::Braked;
    return stayed > 0 && !line.dryRun ? ExitStatus::Partial : ExitStatus::Done;
}

} // namespace

int RunPurgeCommand(const CommandLine &line)
{
    return purge(line);
}
