#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class BaseSetup;
class Database;
class Query;
class Table;

// Where connecting a base stopped.
enum class BaseConnectStep {
    Done,
    // The set-up could not configure the connection; error is the cause when
    // one was raised, else empty.
    SetUp,
    // The database refused the connection or could not be reached.
    Connect,
    // The version query failed; the connection stays open.
    VersionQuery,
};

struct BaseConnectResult {
    BaseConnectStep step = BaseConnectStep::Done;
    // The error's own message on Connect and VersionQuery; on Connect, a
    // refused login is first said in French (ConnectErrorText).
    QString error;
    // The VERSION of the module "DATABASE", in hundredths.
    int versionHundredths = 0;
};

// Sets the base of baseFolder (ending with the separator) up, connects
// database, binds table and query to it and reads the base's version. status
// is told each stage's text ("Initialisation de la base de données...",
// "Connexion à la base de données...") and is the moment to repaint. database
// must be disconnected. An error after the version query has opened (a value
// that is no whole number) is not caught.
BaseConnectResult ConnectBase(BaseSetup &setup, Database &database, Table &table, Query &query,
                              const QByteArray &baseFolder,
                              const std::function<void(const QString &)> &status);

// A connection error's message as the user reads it: when the server turned
// the user name or password down, a French sentence saying so, then the
// driver's own words on the next line; otherwise the message unchanged.
QString ConnectErrorText(const QString &driverMessage);

// Lets the base go as closing the program does: table and query closed, the
// database disconnected, then the engine's lock files of programFolder
// removed (those another program holds stay). An error while disconnecting is
// raised before the lock files are touched.
void DisconnectBase(Database &database, Table &table, Query &query,
                    const QByteArray &programFolder);
