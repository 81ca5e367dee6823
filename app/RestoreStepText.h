#pragma once

#include "purge/restore/JournalRestore.h"

#include <QString>

// One step of a restore as the command line's restore words it, with its
// label ("Déjà en place : …", "Ligne 12 refusée : … (hors de la base)").
// Empty for a step that the real restore does not name one by one.
QString RestoreStepText(const RestoreStep &step, bool dryRun);

// True for the steps that say a file was not put back.
bool RestoreStepIsProblem(const RestoreStep &step);
