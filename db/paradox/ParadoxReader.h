#pragma once

#include "db/paradox/ParadoxBcd.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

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

// What a reading hands over as it goes: the fields first, then each row, its
// values as in ParadoxTableData::rows. A row is valid only during its call;
// what these throw ends the reading and comes out as it is.
struct ParadoxRowReader {
    std::function<void(const QList<ParadoxColumn> &columns, int codePage)> columns;
    std::function<void(const QVariantList &row)> row;
};

// ReadParadoxTable without holding the rows: each goes to reader once read.
// A damaged record ends the reading with the error ReadParadoxTable raises,
// after the rows before it were handed over.
void ReadParadoxTableRows(const QByteArray &fileBytes, const QString &tableName,
                          BcdDecimals bcdDecimals, const ParadoxRowReader &reader);

// Reads the bytes of a Paradox table file. The structure is checked in full
// before pxlib reads it, so a damaged file raises EDatabaseError naming
// tableName and never reaches pxlib's unchecked paths. BCD values are text
// with their decimals written as bcdDecimals says.
ParadoxTableData ReadParadoxTable(const QByteArray &fileBytes, const QString &tableName,
                                  BcdDecimals bcdDecimals = BcdDecimals::Significant);
