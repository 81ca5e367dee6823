#pragma once

#include <QByteArray>
#include <QString>

class Database;
class IniFile;
class Session;

// Tells what kind of base a folder holds and prepares the database object and
// the session's aliases so that the base can be connected. Keeps, for the
// whole run, the kind of the latest set-up and the database name of the
// latest successful one.
class BaseSetup {
public:
    // programFolder: the folder of the running program (lock files are removed there too).
    // The kind and the database name are kept by the set-up itself.
    BaseSetup(Session &session, QByteArray programFolder);
    // The same, keeping the kind and the database name in the caller's two
    // values, which must outlive the set-up: the program's state lives there.
    BaseSetup(Session &session, QByteArray programFolder, int &databaseKind,
              QString &baseDatabaseName);
    BaseSetup(const BaseSetup &) = delete;
    BaseSetup &operator=(const BaseSetup &) = delete;

    // 0: SQL Server base, 1: Paradox base; before the first set-up, the
    // starting value (0 for a set-up that keeps its own).
    int DatabaseKind() const { return m_databaseKind; }
    // The database name of the latest successful set-up; empty before.
    const QString &BaseDatabaseName() const { return m_baseDatabaseName; }

    // Reads the base folder's marker file and configures database. Any error
    // gives false, silently; BaseDatabaseName changes only on success. The
    // error's message, if one was raised, goes to errorText when given.
    bool OpenBase(const QByteArray &baseFolder, Database &database, QString *errorText = nullptr);

    // Without writes, the set-up leaves every file as it is: no lock file
    // removed, no engine setting applied, no folder created. For a run that
    // only tells what it would do.
    void setWritesAllowed(bool allowed) { m_writesAllowed = allowed; }

    // True when the folder (ending with the separator) holds the five tables
    // of a Paradox base, whatever the letter case of their file names.
    static bool IsParadoxBase(const QByteArray &folder);

    // Decides the kind of base from the marker file and configures database on
    // the road of that kind. baseFolder is the selected base folder, used on
    // the Paradox road. False when an SQL Server base names neither its server
    // and database nor an alias. Errors of the engine, of the configuration
    // tuning and of the marker file go to the caller.
    bool ConfigureDatabase(IniFile &markerFile, Database &database, const QByteArray &baseFolder);

private:
    bool configureSqlServer(IniFile &markerFile, Database &database);
    bool configureParadox(IniFile &markerFile, Database &database, const QByteArray &baseFolder);

    Session &m_session;
    QByteArray m_programFolder;
    // The values of a set-up that keeps its own state; unused otherwise.
    int m_ownDatabaseKind = 0;
    QString m_ownBaseDatabaseName;
    int &m_databaseKind;
    QString &m_baseDatabaseName;
    bool m_writesAllowed = true;
};
