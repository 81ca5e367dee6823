#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One line of a journal: a file disposed of, or one that stayed.
struct JournalEntry {
    QDateTime time;
    QString phase;
    // "supprimé", "déplacé" or "conservé" (then destination holds the reason).
    QString action;
    // Absolute paths, by their exact bytes.
    QByteArray source;
    QByteArray destination;
    // The file's size in bytes and modification time before it went; -1 and
    // invalid when unknown.
    qint64 size = -1;
    QDateTime modified;
};

namespace JournalAction {
inline const QString Deleted = QStringLiteral("supprimé");
inline const QString Moved = QStringLiteral("déplacé");
inline const QString Kept = QStringLiteral("conservé");
// What a dry run's report says would happen.
inline const QString WouldDelete = QStringLiteral("à supprimer");
inline const QString WouldMove = QStringLiteral("à déplacer");
} // namespace JournalAction

// The header line of every journal and report, without its line end.
QByteArray JournalHeader();

// A path as the journal writes it: UTF-8 as it is, every byte that is not
// part of valid UTF-8 as \xNN, and a backslash that would read as such an
// escape as \x5C, so that JournalPathBytes gives back the exact bytes.
QString JournalPathText(const QByteArray &path);
QByteArray JournalPathBytes(const QString &text);

// One CSV line (comma separator, fields quoted where needed, LF at the end).
QByteArray JournalLine(const JournalEntry &entry);

// Reads a journal written by JournalWriter. Lines are checked whole; raises
// Exception with a French message naming the file and line when one cannot
// be read.
QList<JournalEntry> ReadJournal(const QByteArray &path);

// The folder of the journals: $XDG_STATE_HOME/ostrivanel-purge/journal/, else
// ~/.local/state/ostrivanel-purge/journal/; empty when neither can be formed.
QByteArray JournalFolder();

// A journal's file name from the run's start time, what it records ("purge",
// "restauration") and the base folder (its last name, reduced to safe characters).
QByteArray JournalFileName(const QDateTime &start, const QString &kind,
                           const QByteArray &baseFolder);

// Where a purge's journal goes: the journal folder, and in move mode a copy at
// the root of the backup folder. Raises Exception when the journal folder
// cannot be formed.
QList<QByteArray> PurgeJournalPaths(const QDateTime &start, const QByteArray &baseFolder, bool move,
                                    const QByteArray &backupFolder);

// Writes one journal into one or more files, created at the first line (so a
// run that disposes of nothing leaves none) or by open(); each line is
// flushed to disk as it is written. A journal never replaces an existing
// file (the name then gets a number); a report asked for by name does.
class JournalWriter {
public:
    enum class Existing { GetNewName, Replace };

    // paths: the files to write, the first being the main one.
    explicit JournalWriter(QList<QByteArray> paths, Existing existing = Existing::GetNewName);
    ~JournalWriter();
    JournalWriter(const JournalWriter &) = delete;
    JournalWriter &operator=(const JournalWriter &) = delete;

    // Creates the files when not done yet. Raises Exception with a French
    // message when a file cannot be created.
    void open();
    // Writes the line to every file. Raises Exception when it cannot.
    void write(const JournalEntry &entry);

    bool isOpen() const { return !m_files.isEmpty(); }
    // The files actually written, once open.
    QList<QByteArray> writtenPaths() const;

private:
    struct File {
        int fd;
        QByteArray path;
    };
    QList<QByteArray> m_paths;
    Existing m_existing;
    QList<File> m_files;
};
