#pragma once

#include <QByteArray>

class PurgeDisposal;

// What the purge reads from the options page. The main window implements it;
// tests implement it directly.
class PurgeSettings {
public:
    virtual ~PurgeSettings() = default;
    // Move into the backup folder instead of deleting.
    virtual bool moveFlag() const = 0;
    // The base folder, ending with the separator.
    virtual QByteArray baseFolder() const = 0;
    // The backup folder exactly as typed or browsed for.
    virtual QByteArray backupFolder() const = 0;
    // When set, every file goes through it (dry run, journal).
    virtual PurgeDisposal *disposal() const { return nullptr; }
};
