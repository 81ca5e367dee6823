// What checking the evidence right before each file costs: the table's stamp
// looked at again before every disposal, on a Paradox images table of 100,000
// rows, through the lookup the walks use.
//
//   bench_freshness [parent folder of the temporary base]
//
// Prints the cost per disposed file, the bare stamp beside it, and what the
// checks add to a purge that disposes of 60,100 files, beside one stat.

#include "common/Common.h"
#include "db/Connection.h"
#include "db/paradox/ParadoxConnection.h"
#include "fixtures/ParadoxWriter.h"
#include "purge/lookup/ReferenceSetLookup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/stat.h>

namespace {

constexpr int kRows = 100'000;
constexpr int kChecks = 200'000;
constexpr int kDisposedFiles = 60'100; // what bench_purge disposes of

// The mean over count calls, so count must be above zero; it carries the loop and the
// std::function call as well. Each result is added to held, which both uses the result and shows
// on stderr when some calls returned false. Those calls stay in the mean.
double nanosecondsPerCall(const std::function<bool()> &call, int count)
{
    QElapsedTimer clock;
    clock.start();
    int held = 0;
    for (int i = 0; i < count; ++i)
        held += call() ? 1 : 0;
    const double elapsed = double(clock.nsecsElapsed());
    if (held != count)
        std::fprintf(stderr, "  (%d of %d checks found the table changed)\n", count - held, count);
    return elapsed / count;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // QTemporaryDir replaces the six X with characters of its own, so that runs do not share a
    // folder, and removes the folder when main returns, on the early returns too.
    QTemporaryDir dir(arguments.size() > 1 ? arguments.at(1) + QStringLiteral("/freshness-XXXXXX")
                                           : QString());
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_freshness: no temporary folder\n");
        return 1;
    }
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';

    QList<QVariantList> rows;
    rows.reserve(kRows);
    // The number is padded with zeros to six digits: row 42 holds C:\Base\Images\IMG000042.JPG, 28
    // characters, well within the field's 80. Each row names a different file, and none is
    // ABSENT.JPG, which is asked for below.
    for (int i = 0; i < kRows; ++i)
        rows.append(
            {QStringLiteral("C:\\Base\\Images\\IMG%1.JPG").arg(i, 6, 10, QLatin1Char('0'))});
    const QString written = WriteParadoxTable(
        folder + "Images.db", {ParadoxField::alpha(QStringLiteral("FileName"), 80)}, rows);
    if (!written.isEmpty()) {
        std::fprintf(stderr, "bench_freshness: %s\n", qPrintable(written));
        return 1;
    }

    const std::unique_ptr<Connection> connection = OpenParadoxConnection(dir.path());
    // The lambda holds the connection by reference, so the connection must be declared before the
    // lookup: it is then destroyed after it.
    ReferenceSetLookup lookup([&]() -> Connection & { return *connection; },
                              QStringLiteral("Images"), QStringLiteral("FileName"),
                              ReferenceKey::FileNamePart);
    QElapsedTimer reading;
    reading.start();
    // Timed apart, so that reading the whole table does not weigh on the cost per check.
    lookup.read();
    const qint64 readMs = reading.elapsed();
    const QList<Confirmation> confirmed = lookup.confirm({QStringLiteral("ABSENT.JPG")});
    if (confirmed.value(0) != Confirmation::Unreferenced) {
        std::fprintf(stderr, "bench_freshness: the absent file was not confirmed unreferenced\n");
        return 1;
    }

    const double perCheck = nanosecondsPerCall([&] { return lookup.confirmationHolds(); }, kChecks);
    // The first stamp is taken outside the clock; each timed call takes a new one and compares the
    // two.
    const std::optional<QByteArray> stamp = connection->tableStamp(QStringLiteral("Images"));
    const double perStamp = nanosecondsPerCall(
        [&] { return connection->tableStamp(QStringLiteral("Images")) == stamp; }, kChecks);

    const QByteArray tablePath = folder + "Images.db";
    // The path is built beforehand, so the loop times little more than the system call.
    const double perStat = nanosecondsPerCall(
        [&] {
            struct stat info {};
            return ::stat(tablePath.constData(), &info) == 0;
        },
        kChecks);

    std::printf("Images table: %d rows, read into the set in %lld ms\n", kRows,
                static_cast<long long>(readMs));
    std::printf("check before each file (confirmationHolds): %.2f us\n", perCheck / 1000.0);
    std::printf("bare table stamp (tableStamp):               %.2f us\n", perStamp / 1000.0);
    std::printf("one stat of the table file:                  %.2f us\n", perStat / 1000.0);
    // Worked out from the mean, not measured by a purge: at 2,000 ns a check, 60,100 files would
    // add 120.2 ms.
    std::printf("for %d disposed files: %.1f ms added to the purge\n", kDisposedFiles,
                perCheck * kDisposedFiles / 1e6);
    return 0;
}
