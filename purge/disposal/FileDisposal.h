#pragma once

#include <QByteArray>

struct PurgeOptions;

// Every file a walk gets rid of goes through one FileDisposal, so that a
// front end can watch each disposal and its outcome.
class FileDisposal {
public:
    virtual ~FileDisposal() = default;
    // True when the file left its place; false leaves it there.
    virtual bool dispose(const QByteArray &filePath) = 0;
};

// Deletes the file or moves it below the backup folder, as the options say.
class OptionsDisposal : public FileDisposal {
public:
    explicit OptionsDisposal(const PurgeOptions &options) : m_options(options) {}
    bool dispose(const QByteArray &filePath) override;

private:
    const PurgeOptions &m_options;
};
