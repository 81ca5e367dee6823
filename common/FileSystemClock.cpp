/*
 * Finds a moment on a folder's own file-system clock by stamping a new file there, then stamping
 * further ones until a later stamp than the first comes out. The folder is opened once and every
 * stamp goes through that descriptor; the machine's coarse clock fills in whenever no stamp can be
 * had. When no later stamp appears within the longest tick, the first one is returned.
 */
#include "common/FileSystemClock.h"

#include "common/FileDescriptor.h"
#include "common/StrayTemporaries.h"

#include <QElapsedTimer>
#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A share's clock may tick once a second or two; past that the first stamp
// stands, and a file stamped as it counts as written after it.
constexpr qint64 kLongestTickMilliseconds = 3000;

bool before(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

std::optional<struct timespec> stampOfNewFile(int folder, bool mayName)
{
    FileDescriptor file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    QByteArray name;
    if (!file.isValid() && mayName)
        file.adopt(CreateNamedTemporary(folder, name));
    if (!file.isValid())
        return std::nullopt;
    struct stat info;
    const bool stamped = ::fstat(file.get(), &info) == 0;
    // The name is set only when a named temporary was made. It is removed before the fstat result
    // is looked at, so that a failed lookup leaves no file behind.
    if (!name.isEmpty())
        ::unlinkat(folder, name.constData(), 0);
    if (!stamped)
        return std::nullopt;
    return before(info.st_mtim, info.st_ctim) ? info.st_ctim : info.st_mtim;
}

std::optional<struct timespec> coarseNow()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

} // namespace

struct timespec FileSystemNow(const QByteArray &folder, bool mayName)
{
    FileDescriptor dir(
        ::open(folder.isEmpty() ? "." : folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const auto now = [&]() -> std::optional<struct timespec>
    {
        if (dir.isValid())
            if (const std::optional<struct timespec> stamp = stampOfNewFile(dir.get(), mayName))
                return stamp;
        return coarseNow();
    };
    // The optional is always filled, since coarseNow stands in for a missing stamp.
    const struct timespec first = *now();
    QElapsedTimer clock;
    clock.start();
    long waitMicroseconds = 500;
    while (clock.elapsed() < kLongestTickMilliseconds) {
        const struct timespec wait {
            0, waitMicroseconds * 1000
        };
        ::nanosleep(&wait, nullptr);
        const struct timespec next = *now();
        if (before(first, next))
            return next;
        // Waits run 500, 1000, 2000 up to 64000 microseconds, then stay at 100000: a fine tick is
        // seen early and a slow one costs few files.
        waitMicroseconds = std::min(waitMicroseconds * 2, 100'000L);
    }
    return first;
}
