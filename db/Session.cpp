/*
 * Answers lookups of aliases and driver parameters, and keeps the working folders and the
 * registered databases. FindAlias tries the aliases added during the run before the engine's
 * configuration store, while DriverParam reads the store alone; both ask currentStore anew at each
 * lookup. Databases are held as bare pointers that the session does not own, so each must be
 * unregistered before it is destroyed.
 */
#include "db/Session.h"

#include "db/DatabaseError.h"
#include "db/engine/ConfigStore.h"
#include "db/engine/Engine.h"

#include <QFileInfo>

namespace {

// The store the engine uses, as it stands now: the one of the running engine,
// else the one the global configuration names (its stock defaults while missing).
ConfigStore currentStore()
{
    return ConfigStore::LoadOrStock(Engine::ConfigFile().value_or(EngineConfigPath()));
}

// The alias an engine store node "\DATABASES\<NAME>\DB INFO\" describes:
// its TYPE is the driver, its other fields the parameter lines.
std::optional<AliasInfo> storeAlias(const ConfigStore &store, const QString &name)
{
    const QString prefix = QStringLiteral("\\DATABASES\\");
    const QString suffix = QStringLiteral("\\DB INFO\\");
    for (const QString &node : store.NodePaths()) {
        // The size test asks for a name between the two parts, which take 11 and 9 characters. In
        // "\DATABASES\DB INFO\", 19 long, they share a backslash: the length for mid would be -1,
        // which means the whole rest, and "DB INFO\" would pass for a name.
        if (!node.startsWith(prefix, Qt::CaseInsensitive) ||
            !node.endsWith(suffix, Qt::CaseInsensitive) ||
            node.size() <= prefix.size() + suffix.size())
            continue;
        const QString nodeName =
            node.mid(prefix.size(), node.size() - prefix.size() - suffix.size());
        if (nodeName.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        AliasInfo alias{nodeName, QString(), {}};
        for (const ConfigField &field : store.ReadNode(node)) {
            if (field.name == QLatin1String("TYPE"))
                alias.driver = field.value;
            else
                alias.params.append(field.name + u'=' + field.value);
        }
        return alias;
    }
    return std::nullopt;
}

} // namespace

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
    // Checked before it is stored, so a refused folder leaves the former one in place.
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
    // Aliases of the configuration count too, so one added during the run cannot hide them.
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
    // Tested after the loop, so an added alias with an empty name is still found and only the
    // store is skipped.
    if (name.isEmpty())
        return std::nullopt;
    return storeAlias(currentStore(), name);
}

QString Session::DriverParam(const QString &driver, const QString &name) const
{
    const QString node = QStringLiteral("\\DRIVERS\\") + driver + QStringLiteral("\\INIT\\");
    for (const ConfigField &field : currentStore().ReadNode(node)) {
        // Field names must match in letter case, unlike alias names.
        if (field.name == name)
            return field.value;
    }
    return {};
}

void Session::registerDatabase(Database *database)
{
    m_databases.append(database);
}

void Session::unregisterDatabase(Database *database)
{
    // Registering does not look for duplicates, so every entry of this pointer is removed.
    m_databases.removeAll(database);
}
