#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the database, as it stands now, says of a file found unreferenced.
enum class Confirmation {
    Unreferenced,
    // A row names it now: it stays.
    Referenced,
    // The table kept changing while it was read: nothing could be decided,
    // and the file stays.
    Unsettled,
};

// Tells a walk whether a document file is named by a record of its table.
class ReferenceLookup {
public:
    virtual ~ReferenceLookup() = default;
    // True when a record names the file, which then stays.
    virtual bool isReferenced(const QString &name) = 0;
    // True while the answers of isReferenced may be older than the table: the
    // files found unreferenced must then be confirmed before they go.
    virtual bool answersNeedConfirming() const { return false; }
    // Asked before files found unreferenced are disposed of: for each name,
    // what the database says of it now, in one request for the whole batch
    // where the driver allows it.
    virtual QList<Confirmation> confirm(const QStringList &names)
    {
        return QList<Confirmation>(names.size(), Confirmation::Unreferenced);
    }
    // Asked right before each confirmed file goes: true while the last
    // confirmation is still the table's present state. False sends the files
    // that have not gone yet back to confirm.
    virtual bool confirmationHolds() { return true; }
};
