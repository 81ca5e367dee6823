// Times a purge of a big Paradox base: the engine as shipped, the literal
// lookups (one request per file), and the floor (enumerate and unlink, no
// database), each on a fresh copy of the same tree and in a process of its own.
//
//   bench_purge [parent folder of the temporary tree]
//   bench_purge --million [parent folder]   the engine with a 1,000,000-row images table
//   bench_purge --mssql [parent folder]     the engine on a SQL Server base (the TDS
//                                           stand-in through FreeTDS) beside Paradox,
//                                           directly, then through a relay adding 10 ms
//                                           each way, then one capped at 100 Mbit/s
//
// The children are this program again:
//   bench_purge --child MODE BASEFOLDER LISTFILE [SERVERFOLDER]

#include "common/Common.h"
#include "common/FileSearch.h"
#include "common/FileSystem.h"
#include "db/Connection.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/Session.h"
#include "db/Table.h"
#include "fixtures/CountingConnection.h"
#include "fixtures/DemoBase.h"
#include "fixtures/OdbcStandIn.h"
#include "fixtures/TdsStandIn.h"
#include "purge/MassDisposalBrake.h"
#include "purge/PurgeOptions.h"
#include "purge/PurgeProgress.h"
#include "purge/PurgeQuestions.h"
#include "purge/PurgeRun.h"
#include "purge/PurgeWalks.h"
#include "purge/disposal/PurgeDisposal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace {

constexpr int kImageFiles = 100'000;
constexpr int kImageRows = 100'000;
constexpr int kMillionImageRows = 1'000'000;
constexpr int kLetterFiles = 20'000;
constexpr int kLetterYears = 10;    // Letters/2001 ... 2010, and Letters/Lot (walked twice)
constexpr int kLotLetters = 1'000;  // of kLetterFiles, in Letters/Lot
constexpr int kDocumentFiles = 100; // in each of Docs and Imports
constexpr int kLiteralSample = 2'000;
constexpr int kTimedRuns = 3;
constexpr int kSqlServerRuns = 2;

const QString kBase = QStringLiteral("BASE");

QByteArray imageName(int i)
{
    // A few names hold characters that a LIKE reads as pattern characters.
    const QByteArray number = QByteArray::number(i).rightJustified(6, '0');
    if (i % 10 == 3)
        return "IMG_" + number + ".JPG";
    if (i % 10 == 7)
        return "img" + number + ".jpg";
    return "IMG" + number + ".JPG";
}

QByteArray letterPath(int i)
{
    const QByteArray name = "L" + QByteArray::number(i).rightJustified(6, '0') + ".doc";
    if (i < kLotLetters)
        return "Letters/Lot/" + name;
    return "Letters/" + QByteArray::number(2001 + i % kLetterYears) + '/' + name;
}

// Half of every kind of file is named by a row (the even numbers); the rest
// is what a purge disposes of.
BaseSpec benchSpec(int imageRows, QList<QByteArray> &unreferenced)
{
    BaseSpec spec;
    for (int i = 0; i < kImageFiles; ++i) {
        const QByteArray name = imageName(i);
        spec.files.append("Images/" + name);
        if (i % 2 == 0) {
            const QString row = QString::fromLatin1(name);
            spec.images.append(i % 4 == 0 ? QStringLiteral("C:\\Base\\Images\\") + row : row);
        } else {
            unreferenced.append("Images/" + name);
        }
    }
    for (const char *folder : {"Docs", "Imports"}) {
        for (int i = 0; i < kDocumentFiles; ++i) {
            const QByteArray relative =
                QByteArray(folder) + "/DOC" + QByteArray::number(i) + ".PDF";
            spec.files.append(relative);
            if (i % 2 == 0)
                spec.images.append(QString::fromLatin1(relative).replace(u'/', u'\\'));
            else
                unreferenced.append(relative);
        }
    }
    // Rows that name no file of the tree.
    for (int i = 0; spec.images.size() < imageRows; ++i)
        spec.images.append(
            QStringLiteral("C:\\Archives\\OLD%1.JPG").arg(i, 7, 10, QLatin1Char('0')));
    for (int i = 0; i < kLetterFiles; ++i) {
        const QByteArray path = letterPath(i);
        spec.files.append(path);
        const QString name = QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
        if (i % 2 == 0)
            spec.letters.append(i % 6 == 0 ? name.toUpper() : name);
        else
            unreferenced.append(path);
    }
    return spec;
}

double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

class QuietProgress : public PurgeProgress {
public:
    void setStatusText(const QString &) override {}
    void resetGauge() override {}
    void raiseMaximum(int) override {}
    void stepProgress() override
    {
        ++steps;
        if (limit > 0 && steps >= limit)
            stopAfterThis = true;
    }
    void processMessages() override
    {
        // Stops a sampled walk at the pump that follows the next step; the
        // file whose step reached the limit is left unexamined.
        if (stopAfterThis)
            throw Stop();
    }

    struct Stop {};
    int steps = 0;
    int limit = 0;
    bool stopAfterThis = false;
};

struct DeleteSettings : PurgeOptions {
    explicit DeleteSettings(QByteArray base) { baseFolder = std::move(base); }
};

// Half of each folder goes, which is no mass disposal: a question would be a
// fault. The run's own questions are answered yes.
class RefusingGuard : public PurgeQuestions {
public:
    bool proceedDespiteBaseInUse(const QList<QByteArray> &) override { return true; }
    bool confirmRun(const PurgeOptions &) override { return true; }
    bool confirmMassDisposal(const MassDisposal &disposal) override
    {
        std::fprintf(stderr, "unexpected question: %s\n",
                     qPrintable(MassDisposalQuestion(disposal)));
        return false;
    }
};

// The base connected, every request to it counted: a Paradox base in the
// folder, or a SQL Server base reached through the alias parameters given.
struct Engine {
    Session session;
    Database database{session};
    Table table{session};
    Query query{session};
    CountingConnection *requests = nullptr;

    explicit Engine(const QByteArray &base, const QMap<QString, QString> &sqlServer = {})
    {
        if (sqlServer.isEmpty()) {
            session.AddStandardAlias(kBase, QFile::decodeName(base), QStringLiteral("Paradox"));
        } else {
            QStringList params;
            for (auto it = sqlServer.cbegin(); it != sqlServer.cend(); ++it)
                params.append(it.key() + QLatin1Char('=') + it.value());
            session.AddAlias(kBase, QStringLiteral("MSSQL"), params);
        }
        database.setDatabaseName(kBase);
        database.setConnected(true);
        requests = &CountingConnection::install(database);
        table.setDatabaseName(kBase);
        query.setDatabaseName(kBase);
    }
};

// Processor time of this process, user and system, in milliseconds: the
// machine may be shared, and then the wall-clock time also holds others' work.
double cpuMilliseconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &time) {
        return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Processor time of the children this process has waited for, in milliseconds.
double childrenCpuMilliseconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Wall-clock and processor time since start().
class Clock {
public:
    Clock() { start(); }
    void start()
    {
        m_wall.start();
        m_cpu = cpuMilliseconds();
    }
    double wallMs() const { return double(m_wall.nsecsElapsed()) / 1e6; }
    double cpuMs() const { return cpuMilliseconds() - m_cpu; }

private:
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

struct Times {
    double wall = 0;
    double cpu = 0;
};

void print(const char *key, double value)
{
    std::printf("%s=%.3f\n", key, value);
}

void print(const char *key, const Clock &clock)
{
    std::printf("%s_ms=%.3f\n%s_cpu=%.3f\n", key, clock.wallMs(), key, clock.cpuMs());
}

// The purge as both front ends run it, journal included (kept in a folder of
// the base's parent, not the user's).
int shippedRun(const PurgeOptions &options, Table &table, Query &query, QuietProgress &progress,
               RefusingGuard &guard)
{
    qputenv("XDG_STATE_HOME", ExtractFilePath(options.baseFolder.chopped(1)) + "state");
    PurgeRequest request;
    request.options = options;
    request.options.choices.letters = request.options.choices.images =
        request.options.choices.docs = true;
    const PurgeOutcome outcome = PurgeRun(request, table, query, progress, guard).run();
    if (outcome.end == PurgeEnd::Failed)
        std::rethrow_exception(outcome.failure);
    return outcome.total;
}

int childShipped(const QByteArray &base)
{
    Engine engine(base);
    DeleteSettings settings(base);
    QuietProgress progress;
    RefusingGuard guard;
    const Clock clock;
    const int total = shippedRun(settings, engine.table, engine.query, progress, guard);
    print("run", clock);
    print("disposed", total);
    print("steps", progress.steps);
    print("requests", engine.requests->requests);
    print("peak_mb", peakMegabytes());
    return 0;
}

// The environment variable that sends a child's link through tcp_relay.py:
// "DELAY_MS,MBIT" (one-way delay, bandwidth; 0 for none).
const char *const kRelayVariable = "OSTRIVANEL_BENCH_RELAY";

// Starts tcp_relay.py towards port as the variable says; returns the port to
// connect to, port itself when no relay is asked for, 0 when it cannot start.
quint16 relayTo(quint16 port, QProcess &relay)
{
    const QStringList given = qEnvironmentVariable(kRelayVariable).split(u',');
    if (given.size() != 2)
        return port;
    relay.start(TdsStandIn::python(),
                {QStringLiteral(OSTRIVANEL_TCP_RELAY), QStringLiteral("--target"),
                 QString::number(port), QStringLiteral("--delay-ms"), given.at(0),
                 QStringLiteral("--mbit"), given.at(1)});
    if (!relay.waitForStarted() || !relay.waitForReadyRead(10'000))
        return 0;
    return quint16(relay.readLine().trimmed().toUInt());
}

// The purge as shipped on the SQL Server base of serverFolder, served by a
// stand-in started for this run; its requests are counted by the server.
int childSqlServer(const QByteArray &base, const QString &serverFolder)
{
    TdsStandIn server(serverFolder);
    const QString error = server.start();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 3;
    }
    QProcess relay;
    const quint16 port = relayTo(server.port(), relay);
    if (port == 0) {
        std::fprintf(stderr, "the relay did not start\n");
        return 3;
    }
    QMap<QString, QString> params = server.aliasParams();
    params.insert(QStringLiteral("SERVER NAME"), QStringLiteral("127.0.0.1,%1").arg(port));
    const int serverCpuBefore = int(childrenCpuMilliseconds());
    const Clock connecting;
    std::unique_ptr<Engine> engine;
    try {
        engine = std::make_unique<Engine>(base, params);
    } catch (const Exception &failure) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(failure.message()),
                     qPrintable(server.logFile()));
        return 2;
    }
    print("connect", connecting);
    const int loginRequests = server.count();
    const int loginRows = server.count(QStringLiteral("rows"));
    const int loginBytes = server.count(QStringLiteral("bytes"));
    DeleteSettings settings(base);
    QuietProgress progress;
    RefusingGuard guard;
    const Clock clock;
    const int total = shippedRun(settings, engine->table, engine->query, progress, guard);
    print("run", clock);
    print("disposed", total);
    print("steps", progress.steps);
    print("requests", engine->requests->requests);
    print("column_reads", engine->requests->columnReads);
    print("server_login_requests", loginRequests);
    print("server_requests", server.count());
    print("server_rpcs", server.count(QStringLiteral("rpcs")));
    print("server_batches", server.count(QStringLiteral("batches")));
    print("server_purge_rows", server.count(QStringLiteral("rows")) - loginRows);
    print("server_purge_bytes", server.count(QStringLiteral("bytes")) - loginBytes);
    print("peak_mb", peakMegabytes());
    engine.reset();
    if (relay.state() != QProcess::NotRunning) {
        relay.kill();
        relay.waitForFinished();
    }
    server.stop();
    // The server was reaped by stop(): its processor time, start-up included.
    print("server_cpu", childrenCpuMilliseconds() - serverCpuBefore);
    return 0;
}

// One walk of the literal strategy, stopped after kLiteralSample files when
// it has more: prints its times and how many files it examined.
template <typename Walk>
void sampleWalk(const char *key, QuietProgress &progress, CountingConnection &requests, Walk walk)
{
    progress.steps = 0;
    progress.limit = kLiteralSample;
    progress.stopAfterThis = false;
    const int requestsBefore = requests.requests;
    const Clock clock;
    try {
        walk();
    } catch (const QuietProgress::Stop &) {
        // The file that reached the limit was counted but not examined.
        --progress.steps;
    }
    print(key, clock);
    print((QByteArray(key) + "_files").constData(), progress.steps);
    print((QByteArray(key) + "_requests").constData(), requests.requests - requestsBefore);
}

int childLiteral(const QByteArray &base)
{
    Engine engine(base);
    DeleteSettings settings(base);
    QuietProgress progress;
    RefusingGuard guard;
    // The literal algorithm as it stood: no journal.
    DisposalSettings disposalSettings;
    disposalSettings.options = settings;
    PurgeDisposal disposal(disposalSettings, nullptr, nullptr);
    PurgeWalks walks(engine.table, engine.query, settings, progress, guard, disposal,
                     LookupStrategy::Literal);
    Connection &connection = engine.requests->inner();

    Clock clock;
    for (const char *folder : {"Letters", "Images", "Docs", "Imports"})
        CountFiles(base + folder, QByteArray(folder) == "Letters" ? "L*.*" : "*.*");
    print("count", clock);

    // Copying each table into the engine happens once per run: timed apart
    // from the per-file requests, which are what grows with the base.
    clock.start();
    connection.locate(QStringLiteral("Letters"), QStringLiteral("FileName"), QStringLiteral("?"),
                      true);
    connection.execute(QStringLiteral("Select * from Images where FileName like :filename"),
                       {{QStringLiteral("filename"), QStringLiteral("%?")}});
    print("load", clock);

    sampleWalk("letters", progress, *engine.requests, [&] {
        walks.PurgeFolderByTable(base + "Letters", "L*.*", QStringLiteral("Letters"),
                                 QStringLiteral("FileName"), QStringLiteral("courriers"));
    });
    sampleWalk("images", progress, *engine.requests, [&] {
        walks.PurgeFolderByQuery(base + "Images", "*.*", QStringLiteral("Images"),
                                 QStringLiteral("FileName"), QStringLiteral("images"));
    });
    // Few documents: walked in full.
    progress.limit = 0;
    progress.stopAfterThis = false;
    clock.start();
    walks.PurgeFolderByQuery(base + "Docs", "*.*", QStringLiteral("Images"),
                             QStringLiteral("FileName"), QStringLiteral("documents"));
    walks.PurgeFolderByQuery(base + "Imports", "*.*", QStringLiteral("Images"),
                             QStringLiteral("FileName"), QStringLiteral("documents"));
    print("documents", clock);
    return 0;
}

std::unordered_set<std::string> readList(const QByteArray &listFile)
{
    std::unordered_set<std::string> names;
    QFile file(QFile::decodeName(listFile));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                names.insert(line.toStdString());
        }
    }
    return names;
}

int unlinkListed(const std::string &folder, bool descend,
                 const std::unordered_set<std::string> &listed)
{
    int count = 0;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string path = folder + '/' + entry->d_name;
        if (entry->d_type == DT_DIR) {
            if (descend)
                count += unlinkListed(path, descend, listed);
        } else if (listed.count(path) && ::unlink(path.c_str()) == 0) {
            ++count;
        }
    }
    ::closedir(dir);
    return count;
}

int childFloor(const QByteArray &base, const QByteArray &listFile)
{
    // Full paths of the files to unlink, ready before the clock starts.
    std::unordered_set<std::string> listed;
    for (const std::string &relative : readList(listFile))
        listed.insert(base.toStdString() + relative);
    const std::string root = base.chopped(1).toStdString();
    const Clock clock;
    int total = unlinkListed(root + "/Letters", true, listed);
    for (const char *folder : {"/Images", "/Docs", "/Imports"})
        total += unlinkListed(root + folder, false, listed);
    print("run", clock);
    print("disposed", total);
    return 0;
}

int runChild(const QStringList &arguments)
{
    const QString mode = arguments.value(2);
    const QByteArray base = QFile::encodeName(arguments.value(3));
    try {
        if (mode == QLatin1String("shipped"))
            return childShipped(base);
        if (mode == QLatin1String("mssql"))
            return childSqlServer(base, arguments.value(5));
        if (mode == QLatin1String("literal"))
            return childLiteral(base);
        if (mode == QLatin1String("floor"))
            return childFloor(base, QFile::encodeName(arguments.value(4)));
    } catch (const Exception &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 2;
    }
    return 1;
}

// Runs this program as a child on a fresh copy of the template tree and reads its figures.
QMap<QString, double> runOnCopy(const QString &mode, const QString &templateBase,
                                const QString &work, const QString &listFile,
                                const QString &serverFolder = {})
{
    const QString base = work + QStringLiteral("/Base");
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), base});
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), templateBase, base}) != 0) {
        std::fprintf(stderr, "copy failed\n");
        return {};
    }
    QProcess::execute(QStringLiteral("sync"), {});
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), mode, base + QLatin1Char('/'), listFile, serverFolder});
    child.waitForFinished(-1);
    QMap<QString, double> figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            figures.insert(QString::fromLatin1(line.left(equals)), line.mid(equals + 1).toDouble());
    }
    if (child.exitCode() != 0)
        std::fprintf(stderr, "%s run failed (%d)\n", qPrintable(mode), child.exitCode());
    return figures;
}

int countRemaining(const QString &base)
{
    int count = 0;
    QProcess find;
    find.start(QStringLiteral("find"), {base, QStringLiteral("-type"), QStringLiteral("f")});
    find.waitForFinished(-1);
    for (const QByteArray &line : find.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty() && !line.endsWith(".db") && !line.endsWith("VORTANIX.VER"))
            ++count;
    }
    return count;
}

// sqliteFile, when given, receives the same rows for the SQL Server stand-in.
// tableRows, when given, receives the rows of the two tables a purge reads.
bool writeTemplate(const QString &folder, int imageRows, const QString &listFile,
                   int &unreferencedCount, const QString &sqliteFile = {}, int *tableRows = nullptr)
{
    QList<QByteArray> unreferenced;
    const BaseSpec spec = benchSpec(imageRows, unreferenced);
    unreferencedCount = int(unreferenced.size());
    if (tableRows)
        *tableRows = int(spec.images.size() + spec.letters.size());
    QElapsedTimer timer;
    timer.start();
    const QString error = WriteBase(QFile::encodeName(folder), spec);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "fixture: %s\n", qPrintable(error));
        return false;
    }
    if (!sqliteFile.isEmpty()) {
        const QString sqliteError =
            TdsStandIn::writeBase(sqliteFile, 450, spec.letters, spec.images);
        if (!sqliteError.isEmpty()) {
            std::fprintf(stderr, "stand-in base: %s\n", qPrintable(sqliteError));
            return false;
        }
    }
    QFile list(listFile);
    if (!list.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArray &relative : unreferenced)
        list.write(relative + '\n');
    std::printf(
        "Fixture: %lld document files, Images %d rows, Letters %lld rows, written in %.1f s\n",
        qlonglong(spec.files.size()), imageRows, qlonglong(spec.letters.size()),
        double(timer.elapsed()) / 1000.0);
    std::fflush(stdout);
    return true;
}

using Figures = QMap<QString, double>;

// The lowest times and the highest memory of the runs so far.
void keepBest(Figures &best, const Figures &run)
{
    if (best.isEmpty()) {
        best = run;
        return;
    }
    for (auto it = run.cbegin(); it != run.cend(); ++it) {
        if (it.key().endsWith(QLatin1String("_ms")) || it.key().endsWith(QLatin1String("_cpu")))
            best[it.key()] = std::min(best.value(it.key()), it.value());
        else if (it.key() == QLatin1String("peak_mb"))
            best[it.key()] = std::max(best.value(it.key()), it.value());
    }
}

Times timesOf(const Figures &figures, const QString &key)
{
    return {figures.value(key + QStringLiteral("_ms")),
            figures.value(key + QStringLiteral("_cpu"))};
}

// The literal strategy's whole run, from the sampled walks scaled linearly.
Times literalEstimate(const Figures &figures, double letterSteps, double imageSteps)
{
    Times total;
    for (const auto &[key, scale] :
         {std::pair{QStringLiteral("count"), 1.0}, std::pair{QStringLiteral("load"), 1.0},
          std::pair{QStringLiteral("letters"),
                    letterSteps / figures.value(QStringLiteral("letters_files"))},
          std::pair{QStringLiteral("images"),
                    imageSteps / figures.value(QStringLiteral("images_files"))},
          std::pair{QStringLiteral("documents"), 1.0}}) {
        total.wall += timesOf(figures, key).wall * scale;
        total.cpu += timesOf(figures, key).cpu * scale;
    }
    return total;
}

int benchMain(const QString &parent, bool million)
{
    QTemporaryDir dir(parent.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_purge-XXXXXX")
                                       : parent + QStringLiteral("/bench_purge-XXXXXX"));
    if (!dir.isValid())
        return 1;
    qputenv("OSTRIVANEL_ENGINE_CFG", QFile::encodeName(dir.path() + QStringLiteral("/engine.cfg")));
    const QString templateBase = dir.path() + QStringLiteral("/Template");
    const QString listFile = dir.path() + QStringLiteral("/unreferenced.txt");
    const int fileCount = kImageFiles + 2 * kDocumentFiles + kLetterFiles;
    int unreferenced = 0;
    if (!writeTemplate(templateBase, million ? kMillionImageRows : kImageRows, listFile,
                       unreferenced))
        return 1;

    // The engine and the floor take turns, a few times each, and each keeps
    // its best times: the disk and the processors may be shared.
    Figures shipped;
    Figures floor;
    bool exact = true;
    int remaining = 0;
    // Later runs start by reading the journals that earlier runs left.
    double firstPeak = 0;
    for (int run = 0; run < (million ? 1 : kTimedRuns); ++run) {
        const Figures figures =
            runOnCopy(QStringLiteral("shipped"), templateBase, dir.path(), listFile);
        if (run == 0)
            firstPeak = figures.value(QStringLiteral("peak_mb"));
        remaining = countRemaining(dir.path() + QStringLiteral("/Base"));
        exact = exact && int(figures.value(QStringLiteral("disposed"))) == unreferenced &&
                remaining == fileCount - unreferenced;
        keepBest(shipped, figures);
        if (!million)
            keepBest(floor, runOnCopy(QStringLiteral("floor"), templateBase, dir.path(), listFile));
    }
    const Times shippedTimes = timesOf(shipped, QStringLiteral("run"));
    std::printf("1. engine as shipped: %.0f ms (processor %.0f ms), %d files disposed of, %d "
                "left (%s), %d requests to the database, peak memory %.1f MB (first run, no "
                "journal of an earlier run: %.1f MB)\n",
                shippedTimes.wall, shippedTimes.cpu, int(shipped.value(QStringLiteral("disposed"))),
                remaining, exact ? "exactly the unreferenced files" : "WRONG FILES",
                int(shipped.value(QStringLiteral("requests"))),
                shipped.value(QStringLiteral("peak_mb")), firstPeak);
    std::fflush(stdout);
    if (million) {
        std::printf("Goal: peak memory <= 200 MB with a %d-row images table: %s\n",
                    kMillionImageRows,
                    shipped.value(QStringLiteral("peak_mb")) <= 200 && exact ? "met" : "NOT MET");
        return exact ? 0 : 1;
    }

    const Figures literal =
        runOnCopy(QStringLiteral("literal"), templateBase, dir.path(), listFile);
    // Files examined per walk in a whole run: the letters walk examines Lot twice.
    const double letterSteps = kLetterFiles + kLotLetters / 2.0;
    const double imageSteps = kImageFiles;
    const Times literalTimes = literalEstimate(literal, letterSteps, imageSteps);
    std::printf("2. literal lookups: %.0f ms (processor %.0f ms), estimated: counting %.0f ms and "
                "table copies %.0f ms timed in full; %d letters timed in %.0f ms (%d requests) "
                "and %d images in %.0f ms (%d requests), scaled linearly to %.0f letters and %.0f "
                "images; %d documents timed in %.0f ms\n",
                literalTimes.wall, literalTimes.cpu, timesOf(literal, QStringLiteral("count")).wall,
                timesOf(literal, QStringLiteral("load")).wall,
                int(literal.value(QStringLiteral("letters_files"))),
                timesOf(literal, QStringLiteral("letters")).wall,
                int(literal.value(QStringLiteral("letters_requests"))),
                int(literal.value(QStringLiteral("images_files"))),
                timesOf(literal, QStringLiteral("images")).wall,
                int(literal.value(QStringLiteral("images_requests"))), letterSteps, imageSteps,
                2 * kDocumentFiles, timesOf(literal, QStringLiteral("documents")).wall);
    std::fflush(stdout);

    const Times floorTimes = timesOf(floor, QStringLiteral("run"));
    std::printf("3. floor (enumerate and unlink, no database): %.0f ms (processor %.0f ms), %d "
                "files unlinked\n",
                floorTimes.wall, floorTimes.cpu, int(floor.value(QStringLiteral("disposed"))));

    const double literalRatio = literalTimes.wall / shippedTimes.wall;
    const double floorRatio = shippedTimes.wall / floorTimes.wall;
    std::printf("Ratio 2/1: %.1f (processor time: %.1f); goal >= 50: %s\n", literalRatio,
                literalTimes.cpu / shippedTimes.cpu, literalRatio >= 50 ? "met" : "NOT MET");
    std::printf("Ratio 1/3: %.2f (processor time: %.2f); goal <= 2: %s\n", floorRatio,
                shippedTimes.cpu / floorTimes.cpu, floorRatio <= 2 ? "met" : "NOT MET");
    return exact ? 0 : 1;
}

// The same purge on a Paradox base and on a SQL Server base with the same rows
// and files, turn about, each keeping its best times.
int sqlServerMain(const QString &parent)
{
    QTemporaryDir dir(parent.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_purge-XXXXXX")
                                       : parent + QStringLiteral("/bench_purge-XXXXXX"));
    if (!dir.isValid())
        return 1;
    qputenv("OSTRIVANEL_ENGINE_CFG", QFile::encodeName(dir.path() + QStringLiteral("/engine.cfg")));
    // The children inherit the drivers' and FreeTDS's configuration.
    QString error = OdbcStandIn::registerDrivers(dir.path());
    if (error.isEmpty())
        error = TdsStandIn::configureFreeTds(dir.path());
    const QString serverFolder = dir.path() + QStringLiteral("/Server");
    if (error.isEmpty() && !QDir().mkpath(serverFolder))
        error = QStringLiteral("cannot make %1").arg(serverFolder);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString templateBase = dir.path() + QStringLiteral("/Template");
    const QString listFile = dir.path() + QStringLiteral("/unreferenced.txt");
    const int fileCount = kImageFiles + 2 * kDocumentFiles + kLetterFiles;
    int unreferenced = 0;
    int tableRows = 0;
    if (!writeTemplate(templateBase, kImageRows, listFile, unreferenced,
                       TdsStandIn(serverFolder).sqliteFile(), &tableRows))
        return 1;

    Figures paradox;
    Figures sqlServer;
    bool paradoxExact = true;
    bool sqlServerExact = true;
    int paradoxRemaining = 0;
    int sqlServerRemaining = 0;
    const QString base = dir.path() + QStringLiteral("/Base");
    for (int run = 0; run < kSqlServerRuns; ++run) {
        Figures figures = runOnCopy(QStringLiteral("shipped"), templateBase, dir.path(), listFile);
        paradoxRemaining = countRemaining(base);
        paradoxExact = paradoxExact &&
                       int(figures.value(QStringLiteral("disposed"))) == unreferenced &&
                       paradoxRemaining == fileCount - unreferenced;
        keepBest(paradox, figures);
        figures =
            runOnCopy(QStringLiteral("mssql"), templateBase, dir.path(), listFile, serverFolder);
        sqlServerRemaining = countRemaining(base);
        sqlServerExact = sqlServerExact &&
                         int(figures.value(QStringLiteral("disposed"))) == unreferenced &&
                         sqlServerRemaining == fileCount - unreferenced;
        // Request counts are the same from run to run: the first run's are kept.
        keepBest(sqlServer, figures);
    }

    const Times paradoxTimes = timesOf(paradox, QStringLiteral("run"));
    std::printf("1. Paradox: %.0f ms (processor %.0f ms), %d files disposed of, %d left (%s), "
                "%d requests to the database\n",
                paradoxTimes.wall, paradoxTimes.cpu, int(paradox.value(QStringLiteral("disposed"))),
                paradoxRemaining, paradoxExact ? "exactly the unreferenced files" : "WRONG FILES",
                int(paradox.value(QStringLiteral("requests"))));
    const Times sqlServerTimes = timesOf(sqlServer, QStringLiteral("run"));
    const int serverRequests = int(sqlServer.value(QStringLiteral("server_requests"), -1));
    const int loginRequests = int(sqlServer.value(QStringLiteral("server_login_requests"), -1));
    std::printf("2. SQL Server (TDS stand-in, FreeTDS ODBC): %.0f ms (processor: this process "
                "%.0f ms, the stand-in %.0f ms with its start), connecting %.0f ms before; %d "
                "files disposed of, %d left (%s); requests counted by the server %d (%d for "
                "the login, %d for the purge; %d batches, %d RPC calls), of which %d whole "
                "column reads\n",
                sqlServerTimes.wall, sqlServerTimes.cpu,
                sqlServer.value(QStringLiteral("server_cpu")),
                timesOf(sqlServer, QStringLiteral("connect")).wall,
                int(sqlServer.value(QStringLiteral("disposed"))), sqlServerRemaining,
                sqlServerExact ? "exactly the unreferenced files" : "WRONG FILES", serverRequests,
                loginRequests, serverRequests - loginRequests,
                int(sqlServer.value(QStringLiteral("server_batches"))),
                int(sqlServer.value(QStringLiteral("server_rpcs"))),
                int(sqlServer.value(QStringLiteral("column_reads"))));
    const int purgeRows = int(sqlServer.value(QStringLiteral("server_purge_rows"), -1));
    const double purgeBytes = sqlServer.value(QStringLiteral("server_purge_bytes"), -1);
    const double rowRatio = tableRows > 0 ? double(purgeRows) / tableRows : 0;
    std::printf("Sent by the server for the purge: %d rows, %.1f MB; the tables read hold %d "
                "rows: %.2f rows sent per row; goal <= 1.3: %s\n",
                purgeRows, purgeBytes / 1e6, tableRows, rowRatio,
                purgeRows >= 0 && rowRatio <= 1.3 ? "met" : "NOT MET");
    // The same through a slower link: latency, then bandwidth.
    double bandwidthRatio = -1;
    for (const char *link : {"10,0", "0,100"}) {
        qputenv(kRelayVariable, link);
        const Figures relayed =
            runOnCopy(QStringLiteral("mssql"), templateBase, dir.path(), listFile, serverFolder);
        const bool exact = int(relayed.value(QStringLiteral("disposed"))) == unreferenced &&
                           countRemaining(base) == fileCount - unreferenced;
        const Times times = timesOf(relayed, QStringLiteral("run"));
        const bool capped = qstrcmp(link, "0,100") == 0;
        std::printf("2'. SQL Server through a relay (%s): %.0f ms, %.2f x Paradox (%s)\n",
                    capped ? "100 Mbit/s" : "10 ms each way", times.wall,
                    times.wall / paradoxTimes.wall, exact ? "right files" : "WRONG FILES");
        std::fflush(stdout);
        if (capped)
            bandwidthRatio = times.wall / paradoxTimes.wall;
        sqlServerExact = sqlServerExact && exact;
    }
    qunsetenv(kRelayVariable);
    std::printf("Requests for the whole purge, login included: %d\n", serverRequests);
    std::printf("Ratio 2/1: %.2f (processor time of this process: %.2f)\n",
                sqlServerTimes.wall / paradoxTimes.wall, sqlServerTimes.cpu / paradoxTimes.cpu);
    std::printf("Goal: at 100 Mbit/s within 1.5 x Paradox: %.2f, %s\n", bandwidthRatio,
                bandwidthRatio >= 0 && bandwidthRatio <= 1.5 ? "met" : "NOT MET");
    return paradoxExact && sqlServerExact ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("--child"))
        return runChild(arguments);
    // Writes the template tree and the list of unreferenced files only, for profiling.
    if (arguments.value(1) == QLatin1String("--template")) {
        int unreferenced = 0;
        const QString folder = arguments.value(2);
        return writeTemplate(folder + QStringLiteral("/Template"),
                             arguments.value(3).isEmpty() ? kImageRows : arguments.value(3).toInt(),
                             folder + QStringLiteral("/unreferenced.txt"), unreferenced)
                   ? 0
                   : 1;
    }
    if (arguments.value(1) == QLatin1String("--mssql"))
        return sqlServerMain(arguments.value(2));
    const bool million = arguments.value(1) == QLatin1String("--million");
    return benchMain(arguments.value(million ? 2 : 1), million);
}
