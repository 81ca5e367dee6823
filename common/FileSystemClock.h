#pragma once

#include <QByteArray>
#include <ctime>

// The present moment as the file system of folder stamps its files, for
// telling files written from now on from those written before: the kernel
// stamps with its coarse clock, a share with its server's, and neither agrees
// with this machine's fine clock. The moment is the stamp of a new file made
// in folder, taken once that clock has moved past every stamp a file written
// before the call can carry: a file stamped at it or later was written after.
//
// The file is anonymous (O_TMPFILE) and leaves no trace; where the file
// system has no anonymous files and mayName is true, a temporary of ours is
// made and removed at once. Where neither can be made, the machine's coarse
// clock stands in, past its own tick likewise.
struct timespec FileSystemNow(const QByteArray &folder, bool mayName = true);
