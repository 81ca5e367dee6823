#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class Database;

// An alias as the engine knows it: its driver and its parameter lines ("NAME=value").
struct AliasInfo {
    QString name;
    QString driver;
    QStringList params;
};

// The engine session: the aliases it knows, its two working folders and the
// database objects that datasets reach by their database name.
class Session {
public:
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // The program's default session, alive for the whole run.
    static Session &Default();

    QString NetFileDir() const { return m_netFileDir; }
    void setNetFileDir(const QString &folder);
    QString PrivateDir() const { return m_privateDir; }
    // Raises EDatabaseError when the folder does not exist or cannot be written.
    void setPrivateDir(const QString &folder);

    // Aliases: those of the engine configuration's \DATABASES\ nodes, plus
    // those added during the run. Names compare without regard to case.
    bool IsAlias(const QString &name) const;
    void AddAlias(const QString &name, const QString &driver, const QStringList &params);
    void AddStandardAlias(const QString &name, const QString &path, const QString &defaultDriver);
    std::optional<AliasInfo> FindAlias(const QString &name) const;

    // A parameter of a driver's \DRIVERS\<driver>\INIT\ node; empty when absent.
    QString DriverParam(const QString &driver, const QString &name) const;

    // Database objects register themselves so that tables and queries find them by name.
    void registerDatabase(Database *database);
    void unregisterDatabase(Database *database);
    Database *FindDatabase(const QString &databaseName) const;

private:
    QString m_netFileDir;
    QString m_privateDir;
    QList<AliasInfo> m_addedAliases;
    QList<Database *> m_databases;
};
