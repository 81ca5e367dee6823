#pragma once

#include "purge/lookup/ReferenceLookup.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// A file that a walk found unreferenced: where it lies, the name it was looked
// up under, and the journal's name of the phase whose walk found it.
struct Candidate {
    QByteArray folder; // ends with the separator
    QByteArray name;
    QString lookupName;
    QString phase;

    QByteArray path() const { return folder + name; }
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
    // journaled beside the files under the walk's phase.
    virtual void note(const QString &phase, const QByteArray &folder, const QString &text)
    {
        Q_UNUSED(phase);
        Q_UNUSED(folder);
        Q_UNUSED(text);
    }
    // True once the run is to end after the file in hand.
    virtual bool stopped() const { return false; }
};
