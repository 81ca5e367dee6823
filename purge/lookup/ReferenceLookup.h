#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Tells a walk whether a document file is named by a record of its table.
class ReferenceLookup {
public:
    virtual ~ReferenceLookup() = default;
    // True when a record names the file, which then stays.
    virtual bool isReferenced(const QString &name) = 0;
    // True while the answers of isReferenced may be older than the table: the
    // files found unreferenced must then be confirmed before they go.
    virtual bool answersNeedConfirming() const { return false; }
    // Asked right before the files found unreferenced are disposed of: for
    // each name, true only when the database, as it stands now, still names no
    // such file.
    virtual QList<bool> confirmUnreferenced(const QStringList &names)
    {
        return QList<bool>(names.size(), true);
    }
};
