#pragma once

#include "purge/journal/JournalEntry.h"

#include <QByteArray>
#include <QList>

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
