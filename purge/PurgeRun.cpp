#include "purge/PurgeRun.h"

#include "common/Common.h"
#include "purge/PurgeProgress.h"
#include "purge/PurgeWalks.h"

namespace {

const QByteArray LettersPattern = QByteArrayLiteral("L*.*");
const QByteArray AllFiles = QByteArrayLiteral("*.*");
const QString LettersTable = QStringLiteral("Letters");
const QString ImagesTable = QStringLiteral("Images");
const QString KeyField = QStringLiteral("FileName");

} // namespace

int RunPurgePhases(const PurgeChoices &choices, const QByteArray &baseFolder, PurgeWalks &walks,
                   PurgeProgress &progress)
{
    const QByteArray letters = baseFolder + "Letters";
    const QByteArray images = baseFolder + "Images";
    const QByteArray docs = baseFolder + "Docs";
    const QByteArray imports = baseFolder + "Imports";

    // Counting handles no messages: it only sizes the gauge.
    if (choices.letters)
        progress.raiseMaximum(CountFiles(letters, LettersPattern));
    if (choices.images)
        progress.raiseMaximum(CountFiles(images, AllFiles));
    if (choices.docs) {
        progress.raiseMaximum(CountFiles(docs, AllFiles));
        progress.raiseMaximum(CountFiles(imports, AllFiles));
    }

    int total = 0;
    if (choices.letters) {
        progress.setStatusText(QStringLiteral("Suppression des courriers. Veuillez patienter... "));
        progress.processMessages();
        total += walks.PurgeFolderByTable(letters, LettersPattern, LettersTable, KeyField);
    }
    if (choices.images) {
        progress.setStatusText(QStringLiteral("Suppression des images. Veuillez patienter... "));
        progress.processMessages();
        total += walks.PurgeFolderByQuery(images, AllFiles, ImagesTable, KeyField);
    }
    if (choices.docs) {
        progress.setStatusText(
            QStringLiteral("Suppression des documents externes. Veuillez patienter... "));
        progress.processMessages();
        total += walks.PurgeFolderByQuery(docs, AllFiles, ImagesTable, KeyField);
        total += walks.PurgeFolderByQuery(imports, AllFiles, ImagesTable, KeyField);
    }
    return total;
}

QString PurgeOutcomeText(bool moveFlag, int total, const QString &backupFolderText)
{
    const QString quotedFolder = QStringLiteral("\"") + backupFolderText + QStringLiteral("\".");
    if (moveFlag) {
        if (total == 0)
            return QStringLiteral(
                "Le programme n'a déplacé aucun fichier de votre base de données.");
        if (total == 1)
            return QStringLiteral("Le programme a déplacé un fichier de votre base de données "
                                  "vers le dossier ") +
                   quotedFolder;
        return QStringLiteral("Le programme a déplacé ") + QString::number(total) +
               QStringLiteral(" fichiers de votre base de données vers le dossier ") + quotedFolder;
    }
    if (total == 0)
        return QStringLiteral("Le programme n'a supprimé aucun fichier de votre base de données.");
    if (total == 1)
        return QStringLiteral("Le programme a supprimé un fichier de votre base de données.");
    return QStringLiteral("Le programme a supprimé ") + QString::number(total) +
           QStringLiteral(" fichiers de votre base de données.");
}
