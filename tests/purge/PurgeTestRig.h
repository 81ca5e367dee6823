#pragma once

// What the walk and run tests share: a recording progress, fixed settings, and
// a base of either driver connected under the database name "BASE" with the
// table and query that the walks use.

#include "db/Connection.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/Session.h"
#include "db/Table.h"
#include "fixtures/DemoBase.h"
#include "fixtures/FileTree.h"
#include "fixtures/OdbcStandIn.h"
#include "fixtures/RunSql.h"
#include "fixtures/TestFolders.h"
#include "purge/MassDisposalBrake.h"
#include "purge/PurgeOptions.h"
#include "purge/PurgeProgress.h"
#include "purge/PurgeWalks.h"
#include "purge/disposal/PurgeDisposal.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>

// Paths of files, by exact bytes.
using Names = QList<QByteArray>;

inline Names Sorted(Names names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// Each relative name prefixed with folder and "/".
inline Names Below(const QByteArray &folder, const Names &relative)
{
    Names paths;
    for (const QByteArray &name : relative)
        paths.append(folder + '/' + name);
    return paths;
}

// n names of files, numbered from first: prefix, the number, suffix.
inline Names Numbered(const QByteArray &prefix, int first, int n, const QByteArray &suffix)
{
    Names names;
    for (int i = first; i < first + n; ++i)
        names.append(prefix + QByteArray::number(i) + suffix);
    return names;
}

// count images of a base, IMG0.JPG onwards.
inline Names Images(int count)
{
    return Below("Images", Numbered("IMG", 0, count, ".JPG"));
}

// Every call on the progress, in order.
class RecordingProgress : public PurgeProgress {
public:
    void setStatusText(const QString &text) override
    {
        events.append(QStringLiteral("status ") + text);
        statuses.append(text);
    }
    void resetGauge() override
    {
        events.append(QStringLiteral("reset"));
        maximum = 0;
    }
    void raiseMaximum(int count) override
    {
        events.append(QStringLiteral("maximum +%1").arg(count));
        raises.append(count);
        maximum += count;
    }
    void stepProgress() override
    {
        events.append(QStringLiteral("step"));
        ++steps;
    }
    void processMessages() override { events.append(QStringLiteral("pump")); }

    // True when every step is followed at once by a pump.
    bool eachStepPumped() const
    {
        for (qsizetype i = 0; i < events.size(); ++i) {
            if (events.at(i) == QLatin1String("step") &&
                (i + 1 == events.size() || events.at(i + 1) != QLatin1String("pump")))
                return false;
        }
        return true;
    }

    QStringList events;
    QStringList statuses;
    QList<int> raises;
    int maximum = 0;
    int steps = 0;
};

// A progress that records like the rig's and runs an action at a given pump,
// as the records application might write the base while the walk goes on.
class ActingProgress : public RecordingProgress {
public:
    void processMessages() override
    {
        RecordingProgress::processMessages();
        if (++pumps == actAtPump && action)
            action();
    }

    int pumps = 0;
    int actAtPump = 0;
    std::function<void()> action;
};

// Answers the brake's question as told (No unless told otherwise) and keeps
// every question asked.
class RecordingGuard : public MassDisposalGuard {
public:
    bool confirmMassDisposal(const MassDisposal &disposal) override
    {
        asked.append(disposal);
        if (whenAsked)
            whenAsked();
        return answer;
    }

    bool answer = false;
    QList<MassDisposal> asked;
    std::function<void()> whenAsked;
};

// A run's options: the move flag and the two folders.
struct FixedSettings : PurgeOptions {
    FixedSettings(bool moveFlag, QByteArray base, QByteArray backup)
    {
        move = moveFlag;
        baseFolder = std::move(base);
        backupFolder = std::move(backup);
    }
};

// A real run's disposal of those options.
inline DisposalSettings DisposalSettingsOf(const PurgeOptions &options)
{
    DisposalSettings settings;
    settings.options = options;
    return settings;
}

// Paradox tables read with pxlib; the SQLite3 ODBC driver standing in for SQL
// Server; the same with a LIKE that heeds letter case, as a case-sensitive
// server collation does.
enum class Driver { Paradox, Odbc, OdbcCaseSensitiveLike };

inline const char *DriverName(Driver driver)
{
    switch (driver) {
    case Driver::Paradox:
        return "Paradox";
    case Driver::Odbc:
        return "ODBC";
    case Driver::OdbcCaseSensitiveLike:
        return "ODBC, case-sensitive LIKE";
    }
    return "?";
}

inline QList<Driver> AllDrivers()
{
    return {Driver::Paradox, Driver::Odbc, Driver::OdbcCaseSensitiveLike};
}

// The SQLite file of an ODBC base, beside its document folders.
inline QString StandInFile(const QByteArray &baseFolder)
{
    return QFile::decodeName(baseFolder) + QStringLiteral("stand-in.sqlite");
}

// Writes the tables Letters and Images with one FileName row per value, and
// the document files (relative to baseFolder, which ends with "/", each
// holding its relative path). Returns an error text, empty on success.
inline QString WriteDriverBase(Driver driver, const QByteArray &baseFolder,
                               const QStringList &letters, const QStringList &images,
                               const QList<QByteArray> &files)
{
    // The files are made by exact bytes, so that names which are not UTF-8 stay as given.
    if (!QDir().mkpath(QFile::decodeName(baseFolder)) || !MakeTree(baseFolder, files))
        return QStringLiteral("cannot write the files");
    if (driver == Driver::Paradox) {
        BaseSpec spec;
        spec.letters = letters;
        spec.images = images;
        return WriteBase(baseFolder, spec);
    }
    return OdbcStandIn::writeBase(StandInFile(baseFolder), 450, letters, images);
}

// A written base connected under "BASE", with the walks' table, query,
// settings and progress. Raises EDatabaseError when connecting fails.
struct WalkRig {
    Session session;
    std::unique_ptr<Database> database;
    Table table{session};
    Query query{session};
    FixedSettings settings;
    RecordingProgress progress;
    RecordingGuard guard;
    // Deletes or moves as the settings say, with no journal.
    PurgeDisposal disposal;
    PurgeWalks walks{table, query, settings, progress, guard, disposal};

    WalkRig(Driver driver, const QByteArray &baseFolder, bool move = false,
            const QByteArray &backup = {})
        : database(std::make_unique<Database>(session)), settings(move, baseFolder, backup),
          disposal(DisposalSettingsOf(settings), nullptr, nullptr)
    {
        connect(driver == Driver::Paradox ? QStringList()
                                          : OdbcStandIn::sqliteAliasLines(StandInFile(baseFolder)),
                baseFolder, driver == Driver::Paradox);
        if (driver == Driver::OdbcCaseSensitiveLike) {
            Connection &connection = *database->connection();
            RunSql(connection, QStringLiteral("PRAGMA case_sensitive_like = ON"));
            if (RunSql(connection, QStringLiteral("SELECT 'a' LIKE 'A'")) !=
                QStringList{QStringLiteral("0")})
                throw EDatabaseError(QStringLiteral("LIKE still ignores letter case"));
        }
    }

    // A base on a SQL Server, reached through an alias of these lines.
    WalkRig(const QStringList &serverAliasLines, const QByteArray &baseFolder)
        : database(std::make_unique<Database>(session)), settings(false, baseFolder, {}),
          disposal(DisposalSettingsOf(settings), nullptr, nullptr)
    {
        connect(serverAliasLines, baseFolder, false);
    }

private:
    void connect(const QStringList &aliasLines, const QByteArray &baseFolder, bool paradox)
    {
        if (paradox)
            session.AddStandardAlias(QStringLiteral("BASE"), QFile::decodeName(baseFolder),
                                     QStringLiteral("Paradox"));
        else
            session.AddAlias(QStringLiteral("BASE"), QStringLiteral("MSSQL"), aliasLines);
        database->setDatabaseName(QStringLiteral("BASE"));
        database->setConnected(true);
        table.setDatabaseName(QStringLiteral("BASE"));
        query.setDatabaseName(QStringLiteral("BASE"));
    }
};
