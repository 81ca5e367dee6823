#pragma once

#include <QString>

// What became of a file operation: done, or why not, so that a journal and a
// terminal can say the real reason a file stayed.
struct FileResult {
    // Reasons of our own, beside the system's error numbers.
    enum Refusal {
        ReadOnly = -1,         // no write permission for the owner: the Windows read-only file
        ChangedMeanwhile = -2, // the file changed while it was being copied or checked
        NotMovable = -3,       // a folder, fifo, socket or device
        TargetExists = -4,     // the name is taken where the file was to go
        OutsideBase = -5,      // the file does not lie below the base folder
    };

    // 0 when done; an errno value, or a Refusal.
    int error = 0;

    bool ok() const { return error == 0; }
    static FileResult done() { return {}; }
    static FileResult failed(int error) { return {error}; }
};

// The reason as the user reads it, in French; empty when done.
QString FileResultText(FileResult result);
