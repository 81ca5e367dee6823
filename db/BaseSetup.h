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
    BaseSetup(Session &session, QByteArray programFolder);

    // 0: SQL Server base, 1: Paradox base. 0 before the first set-up.
    int DatabaseKind() const { return m_databaseKind; }
    // The database name of the latest successful set-up; empty before.
    const QString &BaseDatabaseName() const { return m_baseDatabaseName; }

    // Reads the base folder's marker file and configures database. Any error
    // gives false, silently; BaseDatabaseName changes only on success.
    bool OpenBase(const QByteArray &baseFolder, Database &database);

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
    int m_databaseKind = 0;
    QString m_baseDatabaseName;
};
