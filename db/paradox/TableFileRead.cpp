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

milliseconds damagedAtRest(const struct stat &info)
{
    return HasWholeSecondTimes(info) ? kDamagedAtRestCoarse : kDamagedAtRest;
}

// Whether path still names the file read through fd, in the state info: a
// file renamed over it, or a change, makes the reading stale.
bool stillTheTable(int fd, const QByteArray &path, const struct stat &info, bool fromServer)
{
    struct stat after {};
    if (!FileStateOf(fd, after, fromServer) || !SameFileState(after, info))
        return false;
    struct stat named {};
    if (fromServer) {
        // A fresh open makes the client ask the server what the name leads to.
        const FileDescriptor fresh(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        return fresh.isValid() && FileStateOf(fresh.get(), named, true) &&
               SameFileState(named, info);
    }
    return ::stat(path.constData(), &named) == 0 && SameFileState(named, info);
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
        bool disturbed = true;
        if (!fd.isValid()) {
            if (errno != EWOULDBLOCK)
                return result;
        } else {
            if (!FileStateOf(fd.get(), result.info, fromServer) || !S_ISREG(result.info.st_mode))
                return result;
            result.found = true;
            if (IsAtRest(fd.get(), result.info, fromServer)) {
                result.verdict = read(fd.get(), result.info);
                disturbed = !stillTheTable(fd.get(), path, result.info, fromServer);
            }
        }
        if (!disturbed) {
            if (result.verdict != TableFileVerdict::Damaged)
                return result;
            const milliseconds atRest = damagedAtRest(result.info);
            const nanoseconds age(NanosecondsSinceLastChange(result.info));
            if (age >= atRest)
                return result;
            const Clock::time_point now = Clock::now();
            if (damagedAt && SameFileState(damagedState, result.info) && now - *damagedAt >= atRest)
                return result;
            if (!damagedAt || !SameFileState(damagedState, result.info)) {
                // Damaged in another way than a moment ago: being written.
                if (damagedAt && now >= deadline)
                    throw EDatabaseError(TableBeingModifiedText(tableName));
                damagedState = result.info;
                damagedAt = now;
            }
            // Until the file has been at rest long enough, or for a while
            // when its times say nothing; past the bound too, since damage
            // that stays is damage, not a writer.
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
