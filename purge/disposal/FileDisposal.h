#pragma once

#include "purge/lookup/ReferenceLookup.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// A file that a walk found unreferenced: its path and the name it was looked
// up under.
struct Candidate {
    QByteArray path;
    QString name;
};

// Asked right before a candidate goes, with its index in the batch: what the
// database says of it now. Anything but Unreferenced keeps it.
using StillUnreferenced = std::function<Confirmation(qsizetype index)>;

// Every file a walk gets rid of goes through the run's one FileDisposal, which
// journals it; a walk is given its disposal when it is made, so that no road
// disposes of a file unrecorded.
class FileDisposal {
public:
    virtual ~FileDisposal() = default;

    // Gets rid of the files in order, asking stillUnreferenced right before
    // each one goes. For each file, true when it left its place.
    virtual QList<bool> disposeOf(const QList<Candidate> &files,
                                  const StillUnreferenced &stillUnreferenced) = 0;

    // Files that stay undecided (the table kept changing while they were
    // confirmed): recorded with the reason.
    virtual void keepUnsettled(const QList<Candidate> &files) { Q_UNUSED(files); }

    // Something the run has to say of a folder's walk (it is slow, say),
    // journaled beside the files.
    virtual void note(const QByteArray &folder, const QString &text)
    {
        Q_UNUSED(folder);
        Q_UNUSED(text);
    }
    // True once the run is to end after the file in hand.
    virtual bool stopped() const { return false; }

    // One file that nothing can save any more. True when it left its place.
    bool dispose(const QByteArray &filePath)
    {
        return disposeOf({{filePath, QString()}},
                         [](qsizetype) { return Confirmation::Unreferenced; })
            .value(0, false);
    }
};
