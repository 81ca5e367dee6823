#pragma once

#include <QByteArray>
#include <QString>

// What the options page asks to purge.
struct PurgeChoices {
    bool letters = false;
    bool docs = false;
    bool images = false;

    bool any() const { return letters || docs || images; }
};

// A purge run's choices, taken once when the run starts (from the options page
// or from the command line) and fixed for the whole run.
struct PurgeOptions {
    PurgeChoices choices;
    // Move into the backup folder instead of deleting.
    bool move = false;
    // The base folder, ending with the separator.
    QByteArray baseFolder;
    // The backup folder exactly as typed or given; used only when moving.
    QByteArray backupFolder;
};
