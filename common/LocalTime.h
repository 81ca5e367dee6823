#pragma once

#include <QDateTime>

// Local times for journal lines, one per file: each carries the local offset
// of its instant, looked up once per hour of time rather than once per line
// (the C library consults the time-zone file at every local conversion).
QDateTime LocalTimeAt(qint64 millisecondsSinceEpoch);
QDateTime LocalTimeNow();

struct stat;
// When a file was last modified, from its status, as a local time.
QDateTime ModifiedTimeOf(const struct stat &info);
