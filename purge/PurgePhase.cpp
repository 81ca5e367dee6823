/*
 * Holds the table of purge phases and answers from it which phases were chosen, which folders they
 * cover and how they are named. ChosenPhases and DocumentFolderNames keep the table's order, so
 * changing an entry affects both the run and the backup folder check in LiesInDocumentFolder.
 * PurgePhase::Counting has no entry, so the text functions treat it apart.
 */
#include "purge/PurgePhase.h"

#include "purge/PurgeOptions.h"

namespace {

const QString KeyField = QStringLiteral("FileName");

} // namespace

const QList<PhaseDescription> &PurgePhases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Images and Documents name the same table and field and the same walk, which lets
    // PurgeWalks share one reference set between them.
    static const QList<PhaseDescription> phases = {
        {PurgePhase::Letters,
         QStringLiteral("Suppression des courriers"),
         QStringLiteral("courriers"),
         {QByteArrayLiteral("Letters")},
         QByteArrayLiteral("L*.*"),
         WalkKind::ByTable,
         QStringLiteral("Letters"),
         KeyField},
        {PurgePhase::Images,
         QStringLiteral("Suppression des images"),
         QStringLiteral("images"),
         {QByteArrayLiteral("Images")},
         QByteArrayLiteral("*.*"),
         WalkKind::ByQuery,
         QStringLiteral("Images"),
         KeyField},
        {PurgePhase::Documents,
         QStringLiteral("Suppression des documents externes"),
         QStringLiteral("documents"),
         {QByteArrayLiteral("Docs"), QByteArrayLiteral("Imports")},
         QByteArrayLiteral("*.*"),
         WalkKind::ByQuery,
         QStringLiteral("Images"),
         KeyField},
    };
    return phases;
}

QList<PhaseDescription> ChosenPhases(const PurgeChoices &choices)
{
    QList<PhaseDescription> chosen;
    for (const PhaseDescription &phase : PurgePhases()) {
        // Choosing docs and letters gives Letters, then Documents; choosing nothing gives an empty
        // list, and the run then walks no folder.
        const bool wanted = (phase.phase == PurgePhase::Letters && choices.letters) ||
                            (phase.phase == PurgePhase::Images && choices.images) ||
                            (phase.phase == PurgePhase::Documents && choices.docs);
        if (wanted)
            chosen.append(phase);
    }
    return chosen;
}

QString PhaseShortText(PurgePhase phase)
{
    if (phase == PurgePhase::Counting)
        return QStringLiteral("Comptabilisation des fichiers");
    for (const PhaseDescription &description : PurgePhases()) {
        if (description.phase == phase)
            return description.shortText;
    }
    return {};
}

QString PhaseStatusText(PurgePhase phase)
{
    return PhaseShortText(phase) + QStringLiteral(". Veuillez patienter... ");
}

QString PhaseActivityText(PurgePhase phase)
{
    switch (phase) {
    case PurgePhase::Counting:
        return QStringLiteral("le comptage des fichiers");
    case PurgePhase::Letters:
        return QStringLiteral("la purge des courriers");
    case PurgePhase::Images:
        return QStringLiteral("la purge des images");
    case PurgePhase::Documents:
        return QStringLiteral("la purge des documents externes");
    }
    return QStringLiteral("la purge");
}

QList<QByteArray> DocumentFolderNames()
{
    // Gives Letters, Images, Docs, Imports, whatever was chosen: a backup folder may not lie even
    // in a folder that this run leaves alone.
    QList<QByteArray> names;
    for (const PhaseDescription &phase : PurgePhases())
        names += phase.folders;
    return names;
}
