/*
 * Reads a base folder's marker file, decides between SQL Server and Paradox, and fills in the
 * database object and the session's aliases without connecting. OpenBase wraps ConfigureDatabase
 * and turns its exceptions into false; ConfigureDatabase picks the kind and hands over to one of
 * two private methods. The kind and database name sit behind references, either to the object's
 * own members or to the caller's variables, and carry over from one set-up to the next.
 */
#include "db/BaseSetup.h"

#include "common/Common.h"
#include "common/Exception.h"
#include "common/FileSystem.h"
#include "db/Database.h"
#include "db/IniFile.h"
#include "db/Session.h"
#include "db/engine/BDEProcs.h"
#include "db/engine/LockFiles.h"

#include <QFile>
#include <QStringList>
#include <optional>
#include <utility>

namespace {

const QString KernelSection = QStringLiteral("DBKERNEL");
const QString SqlServerDatabaseName = QStringLiteral("DBSource_MSSQL");
const QString ParadoxDatabaseName = QStringLiteral("DBSource_Paradox");

// Read from the environment at each set-up; the password goes into the database's parameters but
// not into the alias.
QString sqlServerPassword()
{
    return qEnvironmentVariable("OSTRIVANEL_MSSQL_PASSWORD");
}

// A folder path from the Windows world, relative to the base folder; a path
// that climbs out of the base folder is refused.
std::optional<QByteArray> relativeFolder(const QString &windowsPath)
{
    // Backslashes are turned first so that one split sees both separators. "DATA\..\X" gives the
    // parts DATA, .. and X and is refused, while "a..b" passes, because only a whole part equal to
    // ".." counts.
    QString path = windowsPath;
    path.replace(u'\\', u'/');
    const QStringList parts = path.split(u'/');
    if (parts.contains(QStringLiteral("..")))
        return std::nullopt;
    return QFile::encodeName(path);
}

} // namespace

// The references bind to this object's own members, so a copy would still point into the source;
// this is why the class forbids copying.
BaseSetup::BaseSetup(Session &session, QByteArray programFolder)
    : m_session(session), m_programFolder(std::move(programFolder)),
      m_databaseKind(m_ownDatabaseKind), m_baseDatabaseName(m_ownBaseDatabaseName)
{
}

BaseSetup::BaseSetup(Session &session, QByteArray programFolder, int &databaseKind,
                     QString &baseDatabaseName)
    : m_session(session), m_programFolder(std::move(programFolder)), m_databaseKind(databaseKind),
      m_baseDatabaseName(baseDatabaseName)
{
}

bool BaseSetup::OpenBase(const QByteArray &baseFolder, Database &database, QString *errorText)
{
    // Cleared first, so that false with an empty text means the configuration was refused without
    // an error message.
    if (errorText)
        errorText->clear();
    try {
        // The name is appended directly, so baseFolder must already end with the separator.
        IniFile markerFile(baseFolder + QByteArrayLiteral("VORTANIX.VER"));
        if (!ConfigureDatabase(markerFile, database, baseFolder))
            return false;
        // Reached only after a successful configuration; every failure leaves the former name in
        // place.
        m_baseDatabaseName = database.DatabaseName();
        return true;
    } catch (const Exception &error) {
        // Whatever went wrong, the window only needs to know that the base cannot be opened.
        if (errorText)
            *errorText = error.message();
        return false;
    } catch (const std::exception &error) {
        if (errorText)
            *errorText = ErrorMessage(error);
        return false;
    } catch (...) {
        return false;
    }
}

bool BaseSetup::IsParadoxBase(const QByteArray &folder)
{
    static const QByteArray tableFiles[] = {"metatable.db", "metafield.db", "tablelink.db",
                                            "patients.db", "medecins.db"};
    // One missing table is enough to say no.
    for (const QByteArray &name : tableFiles) {
        if (!FileExists(FindFileNoCase(folder, name)))
            return false;
    }
    return true;
}

bool BaseSetup::ConfigureDatabase(IniFile &markerFile, Database &database,
                                  const QByteArray &baseFolder)
{
    // The default of -1 makes a missing DBType look at the files: five Paradox tables found gives
    // 1, otherwise 0. A value such as 7 matches no case, so the kind left by the last set-up
    // decides the road.
    switch (markerFile.ReadInteger(KernelSection, QStringLiteral("DBType"), -1)) {
    case -1:
        m_databaseKind = IsParadoxBase(ExtractFilePath(markerFile.FileName())) ? 1 : 0;
        break;
    case 0:
        m_databaseKind = 0;
        break;
    case 1:
        m_databaseKind = 1;
        break;
    default: // the kind of the previous set-up stays
        break;
    }
    // Both roads only add parameters, so those of an earlier set-up must go first.
    database.clearParams();
    if (m_databaseKind == 0)
        return configureSqlServer(markerFile, database);
    return configureParadox(markerFile, database, baseFolder);
}

bool BaseSetup::configureSqlServer(IniFile &markerFile, Database &database)
{
    const QString databaseName =
        markerFile.ReadString(KernelSection, QStringLiteral("DatabaseName"), QString());
    const QString serverName =
        markerFile.ReadString(KernelSection, QStringLiteral("ServerName"), QString());
    // The alias is used as soon as one of the two names is missing; when both are given, it is not
    // even read.
    if (databaseName.isEmpty() || serverName.isEmpty()) {
        const QString alias =
            markerFile.ReadString(KernelSection, QStringLiteral("Alias"), QString());
        if (alias.isEmpty())
            return false;
        database.setAliasName(alias);
        database.setDatabaseName(alias);
        return true;
    }

    const QString blobSize =
        QString::number(markerFile.ReadInteger(KernelSection, QStringLiteral("BlobSize"), 300));
    const QString blobsToCache = QString::number(
        markerFile.ReadInteger(KernelSection, QStringLiteral("BlobsToCache"), 10000));
    const QString userLine = QStringLiteral("USER NAME=sa");
    const QString blobSizeLine = QStringLiteral("BLOB SIZE=") + blobSize;
    const QString blobsToCacheLine = QStringLiteral("BLOBS TO CACHE=") + blobsToCache;
    const QString langDriverLine = QStringLiteral("LANGDRIVER=BLLT1FR0");

    database.setDatabaseName(SqlServerDatabaseName);
    // An alias that already exists is left as it is. The values of this marker file still count,
    // because they are also added to the database's own parameters below; the server and database
    // names go only there, so the alias is not tied to one base.
    if (!m_session.IsAlias(SqlServerDatabaseName))
        m_session.AddAlias(SqlServerDatabaseName, QStringLiteral("MSSQL"),
                           {userLine, blobSizeLine, blobsToCacheLine, langDriverLine});
    database.addParam(userLine);
    database.addParam(QStringLiteral("PASSWORD=") + sqlServerPassword());
    database.addParam(blobSizeLine);
    database.addParam(blobsToCacheLine);
    database.addParam(QStringLiteral("DATABASE NAME=") + databaseName);
    database.addParam(QStringLiteral("SERVER NAME=") + serverName);
    database.addParam(langDriverLine);
    return true;
}

bool BaseSetup::configureParadox(IniFile &markerFile, Database &database,
                                 const QByteArray &baseFolder)
{
    // Everything in this block changes files, so a run without writes skips it and still
    // configures the connection below.
    if (m_writesAllowed) {
        const QList<QByteArray> lockFiles = {QByteArrayLiteral("PDOXUSRS.LCK"),
                                             QByteArrayLiteral("PARADOX.LCK")};
        RemoveLockFiles(AddBackslash(m_programFolder), lockFiles);
        RemoveLockFiles(AddBackslash(baseFolder), lockFiles);
        ApplyEngineSettings(baseFolder);
    }

    const QString appServerPath =
        markerFile.ReadString(KernelSection, QStringLiteral("AppServerPath"), QString());
    // A refused path only means that no folder is created; the set-up goes on.
    if (m_writesAllowed && !appServerPath.isEmpty()) {
        if (const std::optional<QByteArray> folder = relativeFolder(appServerPath))
            ForceDirectories(AddBackslash(baseFolder) + *folder);
    }

    // Here the alias comes first, unlike on the SQL Server road: when one is given, no PATH
    // parameter is added and baseFolder plays no part in the connection.
    const QString alias = markerFile.ReadString(KernelSection, QStringLiteral("Alias"), QString());
    if (!alias.isEmpty()) {
        database.setAliasName(alias);
        database.setDatabaseName(alias);
        return true;
    }
    database.setDatabaseName(ParadoxDatabaseName);
    if (!m_session.IsAlias(ParadoxDatabaseName))
        m_session.AddStandardAlias(ParadoxDatabaseName, QString(), QStringLiteral("Paradox"));
    // The folder travels with the database object rather than the alias, so the same alias serves
    // whichever base folder is selected.
    database.addParam(QStringLiteral("PATH=") + QFile::decodeName(AddBackslash(baseFolder)));
    return true;
}
