#pragma once

#include "purge/restore/JournalRestore.h"

#include <QString>

// One step of a restore in words, with its label ("Déjà en place : …",
// "Ligne 12 refusée : … (hors de la base)"), as the window lists it and the
// command line prints it.
QString RestoreStepText(const RestoreStep &step, bool dryRun);

// True for the steps that say a file was not put back.
bool RestoreStepIsProblem(const RestoreStep &step);
