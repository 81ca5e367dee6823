#pragma once

struct stat;

// A file's times only tell changes apart that fall in different ticks of the
// file system's clock: a change made in the same tick as the last one may
// leave size and times as they were. Waits, briefly, until the last change of
// the open file fd lies far enough in the past that any later change will show
// in its times, and fills info with its state then. False when that cannot be
// reached soon (a file changing all the time, or dated in the future).
// fromServer: see FileStateOf.
bool WaitUntilSettled(int fd, struct stat &info, bool fromServer = false);
