#pragma once

#include <QByteArray>

class PurgeSettings;

// Every file a walk gets rid of goes through one FileDisposal, so that a
// front end can watch each disposal and its outcome.
class FileDisposal {
public:
    virtual ~FileDisposal() = default;
    // True when the file left its place; false leaves it there.
    virtual bool dispose(const QByteArray &filePath) = 0;
};

// Deletes the file or moves it below the backup folder, as the settings say.
class SettingsDisposal : public FileDisposal {
public:
    explicit SettingsDisposal(const PurgeSettings &settings) : m_settings(settings) {}
    bool dispose(const QByteArray &filePath) override;

private:
    const PurgeSettings &m_settings;
};
