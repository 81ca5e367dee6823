#pragma once

#include "common/FileResult.h"

#include <QtGlobal>
#include <functional>

// The kernel's ways of copying that two file systems were found not to take:
// kept by a caller copying many files between the same two, so that each
// file does not try them again.
struct CopyRoads {
    bool noClone = false;
    bool noRangeCopy = false;
};

// Copies a regular file's content, size bytes as last seen, from from (read
// from its start) into to (empty): as a clone sharing the blocks where both
// lie on one file system that can, else by the kernel's copy
// (copy_file_range, then sendfile), else by reads and writes. A copy that
// reaches size ends there: the caller looks at the source again afterwards,
// and one that grew meanwhile has changed. step, when given, is told the
// bytes copied so far after each block; returning false breaks the copy as a
// write error would (EIO). roads, when given, is read and completed.
FileResult CopyFileContent(int from, int to, qint64 size,
                           const std::function<bool(qint64 copiedBytes)> &step = {},
                           CopyRoads *roads = nullptr);
