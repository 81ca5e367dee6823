/*
 * Converts instants to date-times that carry a fixed UTC offset, taken from a table with one entry
 * per hour. The table is shared by all threads and lives as long as the process, so an offset once
 * stored is not looked up again.
 */
#include "common/LocalTime.h"

#include <QHash>
#include <QMutex>
#include <sys/stat.h>

namespace {

constexpr qint64 kHour = 3600 * 1000;

// Offsets change on hour boundaries (half-hour zones change on them too).
int offsetOfHour(qint64 hour)
{
    static QMutex mutex;
    static QHash<qint64, int> offsets;
    const QMutexLocker lock(&mutex);
    const auto found = offsets.constFind(hour);
    if (found != offsets.constEnd())
        return *found;
    const int offset = QDateTime::fromMSecsSinceEpoch(hour * kHour).offsetFromUtc();
    offsets.insert(hour, offset);
    return offset;
}

} // namespace

QDateTime LocalTimeAt(qint64 millisecondsSinceEpoch)
{
    // Rounds down before 1970 too: -1 ms gives hour -1, where plain division would give 0 and so
    // the offset of the following hour.
    const qint64 hour = millisecondsSinceEpoch >= 0 ? millisecondsSinceEpoch / kHour
                                                    : (millisecondsSinceEpoch - kHour + 1) / kHour;
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch, Qt::OffsetFromUTC,
                                          offsetOfHour(hour));
}

QDateTime LocalTimeNow()
{
    return LocalTimeAt(QDateTime::currentMSecsSinceEpoch());
}

QDateTime ModifiedTimeOf(const struct stat &info)
{
    return LocalTimeAt(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000);
}
