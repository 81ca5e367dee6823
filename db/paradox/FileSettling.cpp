#include "db/paradox/FileSettling.h"

#include "db/paradox/NetworkFileSystem.h"

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <time.h>

namespace {

using std::chrono::milliseconds;

// Long enough to see a writer that pauses between its writes; short enough
// to be paid on every reading of a table that was just changed.
constexpr milliseconds kRest{100};
// File systems that keep whole seconds (FAT keeps two).
constexpr milliseconds kRestWholeSeconds{2100};
// The kernel dates changes by a clock that ticks at most every 10 ms.
constexpr milliseconds kClockTick{20};

qint64 nanoseconds(const timespec &time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

bool SameFileState(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

long long NanosecondsSinceLastChange(const struct stat &info)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now) - std::max(nanoseconds(info.st_mtim), nanoseconds(info.st_ctim));
}

bool HasWholeSecondTimes(const struct stat &info)
{
    return info.st_mtim.tv_nsec == 0 && info.st_ctim.tv_nsec == 0;
}

bool IsAtRest(int fd, const struct stat &info, bool fromServer)
{
    const milliseconds rest = HasWholeSecondTimes(info) ? kRestWholeSeconds : kRest;
    if (!fromServer &&
        NanosecondsSinceLastChange(info) >= std::chrono::nanoseconds(rest + kClockTick).count())
        return true;
    std::this_thread::sleep_for(rest);
    struct stat later {};
    return FileStateOf(fd, later, fromServer) && SameFileState(later, info);
}
