#pragma once

#include <QString>

// Tells a walk whether a document file is named by a record of its table.
class ReferenceLookup {
public:
    virtual ~ReferenceLookup() = default;
    // True when a record names the file, which then stays.
    virtual bool isReferenced(const QString &name) = 0;
    // Asked right before a file found unreferenced is disposed of: true only
    // when the database, as it stands now, still names no such file.
    virtual bool confirmUnreferenced(const QString &name) = 0;
};
