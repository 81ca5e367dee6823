#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// What the recovery of stopped runs did.
struct RecoveryFigures {
    // Journals whose last intentions were settled.
    int journals = 0;
    // Files whose move or deletion was found done, or was finished.
    int finished = 0;
    // Files found still in place: the stopped run never touched them.
    int untouched = 0;
    // Files that could not be settled (each reported).
    int reported = 0;
};

// Settles what runs over baseFolder (ending with the separator) left half done
// when they were killed (a power cut, a SIGKILL): a run writes its intentions
// before it touches a chunk of files and their outcomes after, so a journal
// that ends with intentions belongs to a run that was stopped between the two.
// Journals of live runs (still locked) and of other bases are left alone. For
// each file intended to move: a hidden aside copy beside it is removed when
// the backup holds the same bytes, else put back under the file's name when
// that is free; a file in both places with the same bytes has its move
// finished. Each intention then gets its outcome line appended to the journal
// (and to its copy at the backup folder's root), so that restore finds the
// moved files. report is told, in French, of each file that could not be
// settled.
RecoveryFigures RecoverStoppedRuns(const QByteArray &journalFolder, const QByteArray &baseFolder,
                                   const std::function<void(const QString &)> &report);
