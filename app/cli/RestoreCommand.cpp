#include "app/cli/RestoreCommand.h"

#include "app/cli/CommandLine.h"
#include "app/cli/CommandOutput.h"
#include "common/Exception.h"
#include "common/FileSystem.h"
#include "common/PathText.h"
#include "purge/journal/JournalEntry.h"
#include "purge/journal/JournalLocation.h"
#include "purge/journal/JournalReader.h"
#include "purge/journal/JournalRestore.h"
#include "purge/journal/JournalWriter.h"

#include <QDateTime>
#include <memory>

namespace {

int restore(const CommandLine &line)
{
    const QList<JournalEntry> entries = ReadJournal(line.target);
    std::unique_ptr<JournalWriter> journal;
    if (!line.dryRun) {
        const QByteArray folder = JournalFolder();
        if (folder.isEmpty())
            throw Exception(QStringLiteral(
                "Emplacement du journal inconnu : ni XDG_STATE_HOME ni HOME ne sont définis."));
        QByteArray name = ExtractFileName(line.target);
        if (name.endsWith(".csv"))
            name.chop(4);
        journal = std::make_unique<JournalWriter>(
            QList<QByteArray>{folder + JournalFileName(QDateTime::currentDateTime(),
                                                       QStringLiteral("restauration"), name)});
    }

    const RestoreTotals totals =
        RestoreFromJournal(entries, line.dryRun, journal.get(), [&](const RestoreStep &step) {
            if (!step.restored)
                PrintError(QStringLiteral("Ignoré : %1 (%2)")
                               .arg(PathText(step.originalPath), step.reason));
            else if (line.dryRun)
                PrintOut(QStringLiteral("À remettre en place : %1 -> %2")
                             .arg(PathText(step.backupPath), PathText(step.originalPath)));
        });
    PrintOut(RestoreTotalsText(totals, line.dryRun));
    if (journal && journal->isOpen())
        PrintError(QStringLiteral("Journal : ") + PathText(journal->writtenPaths().first()));
    return ExitStatus::Done;
}

} // namespace

int RunRestoreCommand(const CommandLine &line)
{
    try {
        return restore(line);
    } catch (const Exception &error) {
        PrintError(QStringLiteral("Erreur : ") + error.message());
    } catch (const std::exception &error) {
        PrintError(QStringLiteral("Erreur : ") + QString::fromUtf8(error.what()));
    }
    return ExitStatus::Error;
}
