#pragma once

#include <sys/stat.h>

// The same file as examined, untouched since: same device and inode, same
// size, modification and status-change times. A write, a truncation, a
// change of mode or owner, a rename over it or a new link all show.
bool StatusUnchanged(const struct stat &examined, const struct stat &now);
