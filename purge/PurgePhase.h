#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct PurgeChoices;

// The steps of a purge run, in the order the run takes them.
enum class PurgePhase { Counting, Letters, Images, Documents };

// How a phase's folders are walked: the whole tree, files matching the
// pattern looked up by their bare name; or only the files lying directly in
// the folder, looked up by the file-name part of the rows.
enum class WalkKind { ByTable, ByQuery };

// Everything the run, the journal, the checks and the displays know of a
// phase, in one place.
struct PhaseDescription {
    PurgePhase phase;
    // What the phase does, in a few words: "Suppression des images".
    QString shortText;
    // The phase's name in journals: "courriers", "images", "documents".
    QString journalName;
    // Document folders below the base folder, walked in this order.
    QList<QByteArray> folders;
    QByteArray pattern;
    WalkKind walk;
    QString table;
    QString keyField;
};

// The three purge phases in the order of a run.
const QList<PhaseDescription> &PurgePhases();

// The phases the choices ask for, in the order of a run.
QList<PhaseDescription> ChosenPhases(const PurgeChoices &choices);

// What a phase does, in a few words, the counting's included.
QString PhaseShortText(PurgePhase phase);

// What the progress dialog says while a phase runs: its short text, then
// that the user should wait.
QString PhaseStatusText(PurgePhase phase);

// What a phase is doing, as an unexpected error names it: "la purge des images".
QString PhaseActivityText(PurgePhase phase);

// Every document folder name, in the order of the phases.
QList<QByteArray> DocumentFolderNames();
