#pragma once

#include "db/BaseConnect.h"
#include "db/BaseSetup.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/Table.h"

#include <QByteArray>
#include <QString>
#include <functional>

class LoginHandler;
class Session;

// A base connected for the length of one command: set up and connected when
// made (result() says how far it got), let go on every road when destroyed,
// as closing the program does. Without writes (a dry run) nothing is written
// anywhere: no engine store, no lock file made or removed, no marker file.
class ConnectedBase {
public:
    struct Settings {
        QByteArray programFolder;
        // The base folder, ending with the separator.
        QByteArray baseFolder;
        bool writesAllowed = true;
        // Asked for a user name and password when the server wants them.
        LoginHandler *login = nullptr;
        // Told each stage's text while connecting.
        std::function<void(const QString &)> status;
    };

    ConnectedBase(Session &session, const Settings &settings);
    ~ConnectedBase();
    ConnectedBase(const ConnectedBase &) = delete;
    ConnectedBase &operator=(const ConnectedBase &) = delete;

    const BaseConnectResult &result() const { return m_result; }
    bool connected() const { return m_result.step == BaseConnectStep::Done; }

    Table &table() { return m_table; }
    Query &query() { return m_query; }

private:
    QByteArray m_programFolder;
    bool m_writesAllowed;
    Database m_database;
    Table m_table;
    Query m_query;
    BaseSetup m_setup;
    BaseConnectResult m_result;
};
