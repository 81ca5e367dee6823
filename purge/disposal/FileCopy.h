#pragma once

#include "common/FileResult.h"

#include <QtGlobal>
#include <functional>

// Copies a regular file's content, size bytes as last seen, from from (read
// from its start) into to
// (empty): as a clone sharing the blocks where both lie on one file system
// that can, else by the kernel's copy (copy_file_range, then sendfile), else
// by reads and writes. step, when given, is told the bytes copied so far
// after each block; returning false breaks the copy as a write error would
// (EIO).
FileResult CopyFileContent(int from, int to, qint64 size,
                           const std::function<bool(qint64 copiedBytes)> &step = {});
