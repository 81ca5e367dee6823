#pragma once

// A SQL Server base for the real program: the TDS stand-in on loopback,
// reached through the real FreeTDS driver, a base folder whose marker file
// names it, and the engine store that the program reads.

#include "ProgramRun.h"
#include "db/engine/ConfigStore.h"
#include "fixtures/FileTree.h"
#include "fixtures/TdsStandIn.h"
#include "fixtures/TestFolders.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

struct ServerBase {
    QByteArray root;   // the program's home, state and engine store are below it
    QByteArray folder; // the base folder, without its trailing "/"
    std::unique_ptr<TdsStandIn> server;

    // Starts the server on rows naming Images/KEEP.JPG, with Images/IMG0..2.JPG
    // unreferenced beside it, and writes the engine store with storeLines for
    // the SQL Server driver (e.g. "QUERY TIMEOUT=2\n").
    void start(const QByteArray &testRoot, const TdsStandIn::Options &options,
               const QByteArray &storeLines = {})
    {
        root = testRoot;
        folder = root + "/Cabinet";
        QVERIFY(QDir().mkpath(QFile::decodeName(root + "/home")));
        QVERIFY(QDir().mkpath(QFile::decodeName(root + "/engine")));
        QVERIFY(QDir().mkpath(QFile::decodeName(root + "/server")));
        QVERIFY(QDir().mkpath(QFile::decodeName(folder)));
        server = std::make_unique<TdsStandIn>(QFile::decodeName(root + "/server"));
        QCOMPARE(TdsStandIn::writeBase(server->sqliteFile(), 450, {},
                                       {QStringLiteral("C:\\Cabinet\\Images\\KEEP.JPG")}),
                 QString());
        const QString error = server->start(options);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(MakeTree(folder, {"Letters/", "Images/KEEP.JPG", "Images/IMG0.JPG",
                                  "Images/IMG1.JPG", "Images/IMG2.JPG", "Docs/", "Imports/"}));
        const QByteArray marker =
            "[DBKERNEL]\r\nDBType=0\r\nDatabaseName=" + options.database.toLatin1() +
            "\r\nServerName=" + server->serverName().toLatin1() + "\r\n";
        QVERIFY(WriteTestFile(folder + "/VORTANIX.VER", marker));
        QFile store(QFile::decodeName(root + "/engine/engine.cfg"));
        QVERIFY(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
        store.write(ConfigStore::StockDefaults().replace("ODBC DRIVER=FreeTDS\n",
                                                         "ODBC DRIVER=FreeTDS\n" + storeLines));
    }

    // The program's environment, with the server's password given.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = ProgramEnvironment(root);
        env.insert(QStringLiteral("OSTRIVANEL_MSSQL_PASSWORD"), server->options().password);
        return env;
    }
};

// The folders of a test program that runs the real program against the
// server: the stand-in's ODBC drivers, registered and FreeTDS pointed at
// them once (prepare(), from initTestCase), and a fresh folder for each test
// function (renew() and drop(), from init and cleanup).
class ServerTestFolders {
public:
    void prepare()
    {
        RegisterStandInDrivers(m_drivers);
        const QString error = TdsStandIn::configureFreeTds(m_drivers.path());
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void renew() { m_temp.renew(); }
    void drop() { m_temp.drop(); }
    QByteArray nativePath() const { return m_temp.nativePath(); }

private:
    QTemporaryDir m_drivers;
    PerTestFolder m_temp;
};
