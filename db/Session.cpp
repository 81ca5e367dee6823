#include "db/Session.h"

#include "db/Database.h"
#include "db/DatabaseError.h"

#include <QFileInfo>

Session::Session() = default;
Session::~Session() = default;

Session &Session::Default()
{
    static Session session;
    return session;
}

void Session::setNetFileDir(const QString &folder)
{
    m_netFileDir = folder;
}

void Session::setPrivateDir(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable())
        throw EDatabaseError(QStringLiteral("Répertoire privé incorrect : %1").arg(folder));
    m_privateDir = folder;
}

bool Session::IsAlias(const QString &name) const
{
    return FindAlias(name).has_value();
}

void Session::AddAlias(const QString &name, const QString &driver, const QStringList &params)
{
    if (IsAlias(name))
        throw EDatabaseError(QStringLiteral("L'alias %1 existe déjà").arg(name));
    m_addedAliases.append({name, driver, params});
}

void Session::AddStandardAlias(const QString &name, const QString &path,
                               const QString &defaultDriver)
{
    AddAlias(name, QStringLiteral("STANDARD"),
             {QStringLiteral("PATH=") + path,
              QStringLiteral("DEFAULT DRIVER=") + defaultDriver.toUpper()});
}

std::optional<AliasInfo> Session::FindAlias(const QString &name) const
{
    for (const AliasInfo &alias : m_addedAliases) {
        if (alias.name.compare(name, Qt::CaseInsensitive) == 0)
            return alias;
    }
    return std::nullopt;
}

QString Session::DriverParam(const QString &, const QString &) const
{
    return {};
}

void Session::registerDatabase(Database *database)
{
    m_databases.append(database);
}

void Session::unregisterDatabase(Database *database)
{
    m_databases.removeAll(database);
}

Database *Session::FindDatabase(const QString &databaseName) const
{
    for (Database *database : m_databases) {
        if (database->DatabaseName().compare(databaseName, Qt::CaseInsensitive) == 0)
            return database;
    }
    return nullptr;
}
