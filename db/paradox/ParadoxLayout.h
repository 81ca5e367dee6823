#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// A Paradox table file that pxlib would misread; detail says what is wrong.
struct ParadoxFormatError {
    QString detail;
};

struct ParadoxFieldLayout {
    int type = 0;     // pxlib's field type
    int length = 0;   // bytes within the record
    int offset = 0;   // within the record
    int declared = 0; // the size byte of the header; for BCD, the number of decimals
    QByteArray name;  // in the table's code page
};

// The structure of a Paradox table file as its header describes it.
struct ParadoxLayout {
    int recordSize = 0;
    int headerSize = 0;
    int blockSize = 0;
    int numRecords = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    int codePage = 0;          // as the header says; 0 when it says none
    QByteArray languageDriver; // its short name, when the header holds one
    int sortOrder = 0;         // the sort order byte of its language driver
    QList<ParadoxFieldLayout> fields;
};

// Checks the header of a table file of fileSize bytes, held in the first
// bytes of fileStart, as far as pxlib relies on it. Throws ParadoxFormatError.
ParadoxLayout CheckParadoxHeader(const QByteArray &fileStart, qint64 fileSize);

// The code page in which the table's text is stored: the header's, else the
// one of its language driver, else the one its sort order byte is known to
// stand for (tables before Paradox 4 may hold nothing else). Empty optional, and problem set to the
// French reason, when the table names only code pages or drivers this program cannot read.
std::optional<int> ParadoxTextCodePage(const ParadoxLayout &layout, QString *problem);

// Follows the chain of data blocks as pxlib does and checks it: readBlock
// gives the length bytes at a file offset (or throws ParadoxFormatError),
// visitRecords gets the records of each block in turn. The file's size must
// be the one its header's block count gives, though its last block may be
// shorter than the others: only what lies past the end of the file is
// refused. The records of the chain must be as many as the header counts. Throws
// ParadoxFormatError, perhaps after some blocks were visited.
void WalkParadoxBlocks(const ParadoxLayout &layout, qint64 fileSize,
                       const std::function<const char *(qint64 offset, int length)> &readBlock,
                       const std::function<void(const char *records, int count)> &visitRecords);

// SQLite, which holds the copies, compares names with ASCII letters folded, and only those.
QString AsciiLower(const QString &name);
