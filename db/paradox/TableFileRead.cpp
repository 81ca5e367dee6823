#include "db/paradox/TableFileRead.h"

#include "common/FileDescriptor.h"
#include "db/DatabaseError.h"
#include "db/paradox/FileSettling.h"
#include "db/paradox/NetworkFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

// A writer may pause between the writes of one change: content that reads
// damaged counts only once the file has been left alone this long. File
// systems that keep whole seconds need more.
constexpr milliseconds kDamagedAtRest{1000};
constexpr milliseconds kDamagedAtRestCoarse{3000};
// Between readings that a change disturbed.
constexpr milliseconds kRetryPause{10};

bool sameState(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

nanoseconds sinceLastChange(const struct stat &info)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto at = [](const timespec &time) {
        return nanoseconds(qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec);
    };
    return at(now) - std::max(at(info.st_mtim), at(info.st_ctim));
}

milliseconds damagedAtRest(const struct stat &info)
{
    const bool wholeSeconds = info.st_mtim.tv_nsec == 0 && info.st_ctim.tv_nsec == 0;
    return wholeSeconds ? kDamagedAtRestCoarse : kDamagedAtRest;
}

} // namespace

QString TableBeingModifiedText(const QString &tableName)
{
    return QStringLiteral("La table %1 est en cours de modification par un autre poste\u00A0: "
                          "réessayez quand l'application n'écrit plus dans la base.")
        .arg(tableName);
}

TableFileRead
ReadTableFileAtRest(const QByteArray &path, const QString &tableName, milliseconds bound,
                    bool fromServer,
                    const std::function<TableFileVerdict(int, const struct stat &)> &read)
{
    const Clock::time_point deadline = Clock::now() + bound;
    // A damaged reading of a file dated in the future, whose age says nothing:
    // when the same state reads damaged again a while later, it is at rest.
    struct stat damagedState {};
    std::optional<Clock::time_point> damagedAt;
    for (;;) {
        // Never waits on another program's lease: a file held that way is busy.
        const FileDescriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        TableFileRead result;
        bool disturbed = false;
        if (!fd.isValid()) {
            if (errno != EWOULDBLOCK)
                return result;
            disturbed = true;
        } else {
            // Not settled (a file that keeps changing, or dated in the
            // future): read all the same; the state after the reading tells.
            WaitUntilSettled(fd.get(), result.info, fromServer);
            if (!S_ISREG(result.info.st_mode))
                return result;
            result.found = true;
            result.verdict = read(fd.get(), result.info);
            struct stat after {};
            disturbed = !FileStateOf(fd.get(), after, fromServer) || !sameState(after, result.info);
        }
        if (!disturbed) {
            if (result.verdict != TableFileVerdict::Damaged)
                return result;
            const milliseconds atRest = damagedAtRest(result.info);
            const nanoseconds age = sinceLastChange(result.info);
            if (age >= atRest)
                return result;
            const Clock::time_point now = Clock::now();
            if (damagedAt && sameState(damagedState, result.info) && now - *damagedAt >= atRest)
                return result;
            if (!damagedAt || !sameState(damagedState, result.info)) {
                damagedState = result.info;
                damagedAt = now;
            }
            if (now >= deadline)
                throw EDatabaseError(TableBeingModifiedText(tableName));
            // Until the file has been at rest long enough, or for a while
            // when its times say nothing.
            const nanoseconds wait =
                age >= nanoseconds::zero() ? nanoseconds(atRest) - age : nanoseconds(atRest);
            std::this_thread::sleep_for(std::min<nanoseconds>(wait, nanoseconds(atRest)));
            continue;
        }
        if (Clock::now() >= deadline)
            throw EDatabaseError(TableBeingModifiedText(tableName));
        std::this_thread::sleep_for(kRetryPause);
    }
}
