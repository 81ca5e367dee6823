#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// A Paradox table file that pxlib would misread; detail says what is wrong.
struct ParadoxFormatError {
    QString detail;
};

struct ParadoxFieldLayout {
    int type = 0;    // pxlib's field type
    int length = 0;  // bytes within the record
    int offset = 0;  // within the record
    QByteArray name; // in the table's code page
};

// The structure of a Paradox table file as its header describes it.
struct ParadoxLayout {
    int recordSize = 0;
    int headerSize = 0;
    int blockSize = 0;
    int numRecords = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    int codePage = 0;
    QList<ParadoxFieldLayout> fields;
};

// Checks the header of a table file of fileSize bytes, held in the first
// bytes of fileStart, as far as pxlib relies on it. Throws ParadoxFormatError.
ParadoxLayout CheckParadoxHeader(const QByteArray &fileStart, qint64 fileSize);

// Follows the chain of data blocks as pxlib does and checks it: readBlock
// gives the layout.blockSize bytes at a file offset (or throws
// ParadoxFormatError), visitRecords gets the records of each block in turn.
// Throws ParadoxFormatError, perhaps after some blocks were visited.
void WalkParadoxBlocks(const ParadoxLayout &layout, qint64 fileSize,
                       const std::function<const char *(qint64 offset)> &readBlock,
                       const std::function<void(const char *records, int count)> &visitRecords);

// SQLite, which holds the copies, compares names with ASCII letters folded, and only those.
QString AsciiLower(const QString &name);
