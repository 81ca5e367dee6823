#pragma once

#include "purge/journal/JournalEntry.h"

#include <QByteArray>
#include <QList>

// Writes one journal into one or more files, created at the first lines (so a
// run that disposes of nothing leaves none) or by open(). Lines go to every
// file at the same moment, each batch whole or not at all; a durable batch is
// on disk before write returns, which is what lets a run write its intentions
// before it touches a file. A journal never replaces an existing file (the
// name then gets a number) and stays locked while it is written, so that a
// later run can tell a journal left by a stopped process from a live one; a
// report asked for by name does replace, and "-" is standard output.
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
    // Appends the lines to every file; with durable, they are on disk when it
    // returns. Raises Exception with the real reason when a file cannot take
    // them, that file then holding none of them.
    void write(const QList<JournalEntry> &entries, bool durable = false);
    void write(const JournalEntry &entry) { write(QList<JournalEntry>{entry}); }

    // Marks each file settled: every intention written has its outcome, so
    // that the recovery of stopped runs need not read it.
    void markSettled();

    bool isOpen() const { return !m_files.isEmpty(); }
    // The files actually written, once open.
    QList<QByteArray> writtenPaths() const;

    // The name that means standard output.
    static bool isStandardOutput(const QByteArray &path) { return path == "-"; }

private:
    struct File {
        int fd;
        QByteArray path;
        // Where the next line goes; a failed write is cut back to it.
        qint64 size;
        bool owned;
    };
    File create(const QByteArray &path);
    void append(File &file, const QByteArray &bytes, bool durable);

    QList<QByteArray> m_paths;
    Existing m_existing;
    QList<File> m_files;
};
