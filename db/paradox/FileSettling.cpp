#include "db/paradox/FileSettling.h"

#include "db/paradox/NetworkFileSystem.h"

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <time.h>

namespace {

constexpr qint64 kNanosecondsPerSecond = 1'000'000'000;
// Beyond the coarse clock tick (at most 10 ms) of file times on Linux.
constexpr qint64 kFineMargin = 50'000'000;
// File systems that keep whole seconds (FAT keeps two).
constexpr qint64 kCoarseMargin = 2 * kNanosecondsPerSecond;
constexpr int kMaxRounds = 40;

qint64 nanoseconds(const timespec &time)
{
    return qint64(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

} // namespace

bool WaitUntilSettled(int fd, struct stat &info, bool fromServer)
{
    for (int round = 0; round < kMaxRounds; ++round) {
        if (!FileStateOf(fd, info, fromServer))
            return false;
        const bool wholeSeconds = info.st_mtim.tv_nsec == 0 && info.st_ctim.tv_nsec == 0;
        const qint64 margin = wholeSeconds ? kCoarseMargin : kFineMargin;
        const qint64 lastChange = std::max(nanoseconds(info.st_mtim), nanoseconds(info.st_ctim));
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const qint64 wait = lastChange + margin - nanoseconds(now);
        if (wait <= 0)
            return true;
        if (wait > 2 * margin)
            return false;
        std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
    }
    return false;
}
