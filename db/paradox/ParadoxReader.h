#pragma once

#include "db/paradox/ParadoxBcd.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// One field of a Paradox table and the kind of value the driver copies from it.
struct ParadoxColumn {
    enum class Kind { Text, Integer, Real, Unsupported };

    QString name;
    Kind kind = Kind::Unsupported;
    int type = 0;   // pxlib's field type
    int offset = 0; // within the record
    int length = 0; // bytes within the record
};

// The kind of value copied from a field of that pxlib type.
ParadoxColumn::Kind ParadoxColumnKind(int type);

struct ParadoxTableData {
    int codePage = 0;
    QList<ParadoxColumn> columns;
    // One value per column: QString, qint64 or double; a null QVariant for an
    // empty field and for every unsupported column.
    QList<QVariantList> rows;
};

// Reads the bytes of a Paradox table file. The structure is checked in full
// before pxlib reads it, so a damaged file raises EDatabaseError naming
// tableName and never reaches pxlib's unchecked paths. BCD values are text
// with their decimals written as bcdDecimals says.
ParadoxTableData ReadParadoxTable(const QByteArray &fileBytes, const QString &tableName,
                                  BcdDecimals bcdDecimals = BcdDecimals::Significant);
