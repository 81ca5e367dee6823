#pragma once

#include <QByteArray>
#include <QString>

struct PurgeOptions;

// Why a purge run may not start; the first check that fails decides.
enum class PurgeCheck {
    Passed,
    NothingChosen,
    NoBackupFolder,
    // The backup folder cannot be created, or lies in a folder that the walks examine.
    BadBackupFolder,
};

// Checks a run's choices in the order the user is told about them. In move
// mode the backup folder is created (with every missing level), unless
// createBackupFolder is false: then it only has to be creatable.
PurgeCheck CheckPurgeOptions(const PurgeOptions &options, bool createBackupFolder = true);

// The error text of a failed check; empty for Passed.
QString PurgeCheckText(PurgeCheck check);

// The question asked before a run, the same in both modes.
QString PurgeConfirmationText();
// The same question followed by what the user must know of the base's
// folders first: a chosen document folder that is a link, and where it leads.
QString PurgeConfirmationText(const PurgeOptions &options);

// Why a run should wait while another workstation works in the base (its
// engine lock files held): heldFiles named, then the danger.
QString BaseInUseWarning(const QList<QByteArray> &heldFiles);

// True when the folder (existing or not) is, or would be, one of the base's
// document folders or a folder below one: files moved there would be found
// again and moved once more. A folder that cannot be resolved counts as inside.
bool LiesInDocumentFolder(const QByteArray &folder, const QByteArray &baseFolder);

// The folder with symbolic links and ".." taken out of its existing part; the
// missing levels below follow as given. Empty when it cannot be resolved.
QByteArray ResolvedFolder(const QByteArray &folder);

// True when ForceDirectories would succeed: the folder exists, or its nearest
// existing level is a folder in which this process may create entries.
bool CanCreateFolder(const QByteArray &folder);
