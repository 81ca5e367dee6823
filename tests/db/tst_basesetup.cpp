/*
 * Drives BaseSetup against real folders on disk and checks what it leaves in the Database, the
 * Session, the marker file VORTANIX.VER and the engine's configuration store. Before a test
 * function or data row runs, init() builds a new temporary tree and points the engine to a store
 * path inside it. A test then writes the marker and perhaps some table files, builds Session,
 * Database and BaseSetup in that order, calls OpenBase and compares the outcome. The engine is
 * reached through static calls and the environment belongs to the whole process, so both have to
 * be reset between rows.
 */
#include "db/BaseSetup.h"
#include "db/Database.h"
#include "db/IniFile.h"
#include "db/Session.h"
#include "db/engine/ConfigStore.h"
#include "db/engine/Engine.h"
#include "fixtures/FileTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

const QStringList ParadoxTables = {QStringLiteral("metatable.db"), QStringLiteral("metafield.db"),
                                   QStringLiteral("tablelink.db"), QStringLiteral("patients.db"),
                                   QStringLiteral("medecins.db")};

} // namespace

// One object runs all the slots, so its members hold the values of the latest init(). A slot with
// the suffix _data supplies the rows for the slot of the same name without it.
class TestBaseSetup : public QObject {
    Q_OBJECT

private:
    // Assigning a new directory in init() destroys the old object, which also removes the old tree
    // from disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Both folder paths end in a slash, since file names are appended to them without a separator.
    QString m_programFolder;
    QString m_baseFolder;
    // init() sets just the path and creates no file there. A test that needs special store content
    // writes it before it builds its Session.
    QString m_storePath;

    // BaseSetup takes paths as encoded bytes, while the tests build theirs as QString, so the
    // conversion sits here.
    QByteArray baseFolder() const { return QFile::encodeName(m_baseFolder); }
    QString basePath(const QString &name) const { return m_baseFolder + name; }
    void writeMarker(const QByteArray &content)
    {
        writeFile(basePath(QStringLiteral("VORTANIX.VER")), content);
    }
    // The files hold dummy text and no real table, so the tests that use them can depend on names
    // and file type but not on table content.
    void writeTables(const QStringList &names)
    {
        for (const QString &name : names)
            writeFile(basePath(name), "table");
    }
    // Loads the store from disk on each call, so it shows what was really saved and not what a
    // running engine may hold. The name must match in letter case. An absent field gives an empty
    // string, just as an empty value does.
    QString storeValue(const QString &node, const QString &name) const
    {
        for (const ConfigField &field :
             ConfigStore::Load(QFile::encodeName(m_storePath)).ReadNode(node)) {
            if (field.name == name)
                return field.value;
        }
        return {};
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and, for data-driven ones, before each row. A
    // failed QVERIFY in here keeps that test or row from running.
    void init()
    {
        // Stopped before the store path changes, so no engine from an earlier test runs on across
        // the switch.
        Engine::Stop();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_programFolder = m_dir->filePath(QStringLiteral("program")) + u'/';
        m_baseFolder = m_dir->filePath(QStringLiteral("base")) + u'/';
        QVERIFY(QDir().mkpath(m_programFolder));
        QVERIFY(QDir().mkpath(m_baseFolder));
        m_storePath = m_dir->filePath(QStringLiteral("engine.cfg"));
        // Has to be set again each time, because the path lies in the new temporary folder.
        qputenv("OSTRIVANEL_ENGINE_CFG", QFile::encodeName(m_storePath));
        // roads() sets this variable for one row and does not clear it. Without this line the
        // password would reach the following rows, which expect an empty "PASSWORD=".
        qunsetenv("OSTRIVANEL_MSSQL_PASSWORD");
    }

    // Runs after a failed test too, so a QCOMPARE that returns early leaves no engine running for
    // the next one.
    void cleanup() { Engine::Stop(); }

    void isParadoxBase_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<bool>("expected");

        QTest::newRow("all five") << ParadoxTables << QStringList() << true;
        // On a case-sensitive file system these are different names from those in ParadoxTables,
        // so the row passes only if the lookup ignores case.
        QTest::newRow("any letter case")
            << QStringList{QStringLiteral("METATABLE.DB"), QStringLiteral("MetaField.db"),
                           QStringLiteral("tablelink.DB"), QStringLiteral("Patients.Db"),
                           QStringLiteral("MEDECINS.db")}
            << QStringList() << true;
        QTest::newRow("medecins missing") << ParadoxTables.mid(0, 4) << QStringList() << false;
        QTest::newRow("metatable missing") << ParadoxTables.mid(1) << QStringList() << false;
        // All five names exist here, four as files and patients.db as a folder, and the answer
        // must still be false.
        QTest::newRow("a folder does not count")
            << ParadoxTables.mid(0, 3) + QStringList{QStringLiteral("medecins.db")}
            << QStringList{QStringLiteral("patients.db")} << false;
        QTest::newRow("empty folder") << QStringList() << QStringList() << false;
    }

    // IsParadoxBase is called on the class itself, so no Session, Database or engine is needed.
    void isParadoxBase()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, folders);
        QFETCH(bool, expected);
        writeTables(files);
        for (const QString &folder : folders)
            QVERIFY(QDir().mkpath(basePath(folder)));
        QCOMPARE(BaseSetup::IsParadoxBase(baseFolder()), expected);
    }

    // The rows cover how the kind is chosen: DBType 1 gives Paradox (kind 1), DBType 0 gives SQL
    // Server (kind 0), and without DBType the five tables decide. They then cover where the
    // connection comes from, either the marker's own keys or its Alias.
    void roads_data()
    {
        // A null array means that no marker file is written at all.
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<int>("tableCount");      // how many of the five tables the folder holds
        QTest::addColumn<QByteArray>("password"); // null: not set
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("databaseName");
        QTest::addColumn<QString>("aliasName");
        QTest::addColumn<QStringList>("params"); // "<base>" stands for the base folder
        QTest::addColumn<QString>("addedAlias");

        // The name roads() gives the Database beforehand. Rows whose set-up fails expect to find
        // it unchanged.
        const QString before = QStringLiteral("Before");
        const QString mssql = QStringLiteral("DBSource_MSSQL");
        const QString paradox = QStringLiteral("DBSource_Paradox");
        const QStringList none;
        // Builds the full parameter list in the exact order expected, because lists are compared
        // item by item. roads() also picks entries from it by index, so a change of order here
        // must be followed there. An unset password still yields the line "PASSWORD=".
        auto sqlParams = [](const QString &password, const char *blobSize,
                            const char *blobsToCache) {
            return QStringList{QStringLiteral("USER NAME=sa"),
                               QStringLiteral("PASSWORD=") + password,
                               QStringLiteral("BLOB SIZE=") + QLatin1String(blobSize),
                               QStringLiteral("BLOBS TO CACHE=") + QLatin1String(blobsToCache),
                               QStringLiteral("DATABASE NAME=Cabinet"),
                               QStringLiteral("SERVER NAME=SRV\\SQL"),
                               QStringLiteral("LANGDRIVER=BLLT1FR0")};
        };
        // Rows are built before init() has created their folder, so a placeholder stands in until
        // roads() replaces it.
        const QStringList pathParam{QStringLiteral("PATH=<base>")};

        QTest::newRow("no DBType, five tables: Paradox")
            << QByteArray("[DBKERNEL]\r\n") << 5 << QByteArray() << true << 1 << paradox
            << QString() << pathParam << paradox;
        // Four tables are not enough for Paradox, so the SQL Server road is taken, and it fails
        // because the marker has neither the two names nor an Alias.
        QTest::newRow("no DBType, medecins.db missing: SQL Server, nothing set")
            << QByteArray("[DBKERNEL]\r\n") << 4 << QByteArray() << false << 0 << before
            << QString() << none << QString();
        QTest::newRow("no marker file, five tables: Paradox")
            << QByteArray() << 5 << QByteArray() << true << 1 << paradox << QString() << pathParam
            << paradox;
        // An explicit DBType wins over the folder content: here Paradox is chosen with no table
        // present, and in the next row SQL Server with all five.
        QTest::newRow("DBType 1 without tables: Paradox")
            << QByteArray("[DBKERNEL]\r\nDBType=1\r\n") << 0 << QByteArray() << true << 1 << paradox
            << QString() << pathParam << paradox;
        // BlobSize and BlobsToCache are absent from this marker, so the parameters show the
        // fallback values 300 and 10000.
        QTest::newRow("DBType 0 with tables: SQL Server")
            << QByteArray(
                   "[DBKERNEL]\r\nDBType=0\r\nDatabaseName=Cabinet\r\nServerName=SRV\\SQL\r\n")
            << 5 << QByteArray() << true << 0 << mssql << QString()
            << sqlParams(QString(), "300", "10000") << mssql;
        // $40 is read as hexadecimal, 4 * 16 = 64, and the negative -5 goes through unchanged. The
        // password holds "=" and ";" to show that it is passed on whole, without being split or
        // quoted.
        QTest::newRow("SQL Server with password and blob settings")
            << QByteArray(
                   "[DBKERNEL]\r\nDBType=0\r\nDatabaseName=Cabinet\r\nServerName=SRV\\SQL\r\n"
                   "BlobSize=$40\r\nBlobsToCache=-5\r\n")
            << 0 << QByteArray("s3cr=t;x") << true << 0 << mssql << QString()
            << sqlParams(QStringLiteral("s3cr=t;x"), "64", "-5") << mssql;
        QTest::newRow("SQL Server with Alias too: Alias not used")
            << QByteArray(
                   "[DBKERNEL]\r\nDBType=0\r\nDatabaseName=Cabinet\r\nServerName=SRV\\SQL\r\n"
                   "Alias=Other\r\n")
            << 0 << QByteArray() << true << 0 << mssql << QString()
            << sqlParams(QString(), "300", "10000") << mssql;
        // With one of the two names missing, the Alias becomes the database name. The parameter
        // list is then empty and no alias is added to the session.
        QTest::newRow("SQL Server without ServerName, Alias set")
            << QByteArray(
                   "[DBKERNEL]\r\nDBType=0\r\nDatabaseName=Cabinet\r\nAlias=CabinetAlias\r\n")
            << 0 << QByteArray() << true << 0 << QStringLiteral("CabinetAlias")
            << QStringLiteral("CabinetAlias") << none << QString();
        // The quotes around the value in the marker are not part of the alias name.
        QTest::newRow("SQL Server without DatabaseName, Alias set")
            << QByteArray("[DBKERNEL]\r\nDBType=0\r\nServerName=SRV\r\nAlias=\"CabinetAlias\"\r\n")
            << 0 << QByteArray() << true << 0 << QStringLiteral("CabinetAlias")
            << QStringLiteral("CabinetAlias") << none << QString();
        // An Alias made of blanks counts as no Alias, so nothing is left to connect with.
        QTest::newRow("SQL Server without ServerName nor Alias: fails")
            << QByteArray("[DBKERNEL]\r\nDBType=0\r\nDatabaseName=Cabinet\r\nAlias=  \r\n") << 0
            << QByteArray() << false << 0 << before << QString() << none << QString();
        QTest::newRow("Paradox ignores the SQL Server keys")
            << QByteArray("[DBKERNEL]\r\nDBType=1\r\nDatabaseName=Cabinet\r\nServerName=SRV\r\n")
            << 0 << QByteArray() << true << 1 << paradox << QString() << pathParam << paradox;
        // The kind comes from the tables here. On the Paradox road an Alias takes the place of the
        // PATH parameter, so again no alias is added.
        QTest::newRow("Paradox with Alias")
            << QByteArray("[DBKERNEL]\r\nAlias=ParadoxAlias\r\n") << 5 << QByteArray() << true << 1
            << QStringLiteral("ParadoxAlias") << QStringLiteral("ParadoxAlias") << none
            << QString();
    }

    void roads()
    {
        QFETCH(QByteArray, marker);
        QFETCH(int, tableCount);
        QFETCH(QByteArray, password);
        QFETCH(bool, result);
        QFETCH(int, kind);
        QFETCH(QString, databaseName);
        QFETCH(QString, aliasName);
        QFETCH(QStringList, params);
        QFETCH(QString, addedAlias);

        // Tests for null and not for empty, so that a row can tell "no file" from "a file without
        // content".
        if (!marker.isNull())
            writeMarker(marker);
        writeTables(ParadoxTables.mid(0, tableCount));
        if (!password.isNull())
            qputenv("OSTRIVANEL_MSSQL_PASSWORD", password);
        // QFETCH made a local copy, so the replacement does not alter the row's stored data.
        for (QString &line : params)
            line.replace(QStringLiteral("<base>"), m_baseFolder);

        // Declared first because Database and BaseSetup are both built on it. Locals are destroyed
        // in reverse order, so the session outlives them.
        Session session;
        Database database(session);
        // Known values from before the call. The failing rows expect the name to stay "Before" but
        // the parameter list to be empty, so "OLD=1" must be gone even when OpenBase returns
        // false.
        database.setDatabaseName(QStringLiteral("Before"));
        database.setParams({QStringLiteral("OLD=1")});
        BaseSetup setup(session, QFile::encodeName(m_programFolder));
        QCOMPARE(setup.DatabaseKind(), 0);

        QCOMPARE(setup.OpenBase(baseFolder(), database), result);
        QCOMPARE(setup.DatabaseKind(), kind);
        // After a failed first set-up this name is empty, although the Database still carries its
        // earlier one.
        QCOMPARE(setup.BaseDatabaseName(), result ? databaseName : QString());
        QCOMPARE(database.DatabaseName(), databaseName);
        QCOMPARE(database.AliasName(), aliasName);
        QCOMPARE(database.Params(), params);

        const QStringList knownAliases = {QStringLiteral("DBSource_MSSQL"),
                                          QStringLiteral("DBSource_Paradox")};
        // Checks both names in each row, so an alias added by the wrong road is noticed as well.
        // An empty addedAlias means that neither may exist.
        for (const QString &name : knownAliases)
            QCOMPARE(session.IsAlias(name), name == addedAlias);
        if (addedAlias == QLatin1String("DBSource_MSSQL")) {
            // value() throws on an empty optional. The loop above has already established that the
            // alias exists.
            const AliasInfo alias = session.FindAlias(addedAlias).value();
            QCOMPARE(alias.driver, QStringLiteral("MSSQL"));
            // Indexes 0, 2, 3 and 6 are the user name, the two blob settings and the language
            // driver. Password, database name and server name belong to the Database alone and
            // must not show up in the shared alias.
            QCOMPARE(alias.params, (QStringList{params[0], params[2], params[3], params[6]}));
        } else if (addedAlias == QLatin1String("DBSource_Paradox")) {
            // The alias keeps an empty PATH. The real folder is expected only in the parameters of
            // the Database.
            const AliasInfo alias = session.FindAlias(addedAlias).value();
            QCOMPARE(alias.params, (QStringList{QStringLiteral("PATH="),
                                                QStringLiteral("DEFAULT DRIVER=PARADOX")}));
        }

        // Only a Paradox set-up writes the marker file, and only its one key.
        if (kind == 0)
            QCOMPARE(readFile(basePath(QStringLiteral("VORTANIX.VER"))), marker);
        else
            QCOMPARE(
                IniFile(baseFolder() + "VORTANIX.VER")
                    .ReadInteger(QStringLiteral("Troubles"), QStringLiteral("InitBDESettings"), -1),
                0);
    }

    // Opens twice on one session with different marker values. The alias must keep the settings of
    // the first call, while the Database takes those of the second.
    void aliasAddedOnceAndLeftUnchanged()
    {
        Session session;
        Database database(session);
        BaseSetup setup(session, QFile::encodeName(m_programFolder));
        writeMarker("[DBKERNEL]\r\nDBType=0\r\nDatabaseName=A\r\nServerName=S\r\nBlobSize=1\r\n");
        QVERIFY(setup.OpenBase(baseFolder(), database));
        writeMarker("[DBKERNEL]\r\nDBType=0\r\nDatabaseName=B\r\nServerName=S\r\nBlobSize=2\r\n");
        QVERIFY(setup.OpenBase(baseFolder(), database));

        // Looked up in lower case on purpose: alias names are found whatever their letter case.
        const AliasInfo alias = session.FindAlias(QStringLiteral("dbsource_mssql")).value();
        QVERIFY(alias.params.contains(QStringLiteral("BLOB SIZE=1")));
        QVERIFY(database.Params().contains(QStringLiteral("BLOB SIZE=2")));
        QVERIFY(database.Params().contains(QStringLiteral("DATABASE NAME=B")));
        // Seven entries are one full SQL Server list. More would mean that the second call
        // appended to the first list and did not replace it.
        QCOMPARE(database.Params().size(), 7);
    }

    void aliasOfTheEngineStoreIsNotAddedAgain()
    {
        // Written before the Session is built, so that the session finds the alias in the store.
        // The node name is in capitals there, while the lookups below use mixed case.
        writeFile(m_storePath, ConfigStore::StockDefaults() +
                                   "\n[\\DATABASES\\DBSOURCE_PARADOX\\DB INFO\\]\n"
                                   "TYPE=STANDARD\nPATH=/somewhere/\nDEFAULT DRIVER=PARADOX\n");
        Session session;
        QVERIFY(session.IsAlias(QStringLiteral("DBSource_Paradox")));
        Database database(session);
        BaseSetup setup(session, QFile::encodeName(m_programFolder));
        writeMarker("[DBKERNEL]\r\nDBType=1\r\n");
        QVERIFY(setup.OpenBase(baseFolder(), database));

        const AliasInfo alias = session.FindAlias(QStringLiteral("DBSource_Paradox")).value();
        QCOMPARE(alias.driver, QStringLiteral("STANDARD"));
        // Still the path from the store, although OpenBase has run on another folder.
        QCOMPARE(alias.params, (QStringList{QStringLiteral("PATH=/somewhere/"),
                                            QStringLiteral("DEFAULT DRIVER=PARADOX")}));
        // The Database gets the folder that was opened, so its own PATH differs from the alias's
        // "/somewhere/".
        QCOMPARE(database.Params(), QStringList{QStringLiteral("PATH=") + m_baseFolder});
        QCOMPARE(session.DriverParam(QStringLiteral("MSSQL"), QStringLiteral("ODBC DRIVER")),
                 QStringLiteral("FreeTDS"));
    }

    // A DBType that is neither 0 nor 1 keeps the kind of the set-up before it. The markers used
    // are 7, 1, 7, 0, 1 (fails) and 7, and the kinds expected are 0, 1, 1, 0, 1 and 1.
    void unknownKindFollowsThePreviousSetUp()
    {
        Session session;
        Database database(session);
        BaseSetup setup(session, QFile::encodeName(m_programFolder));

        // First set-up of the run: the SQL Server road, which fails without names.
        writeMarker("[DBKERNEL]\r\nDBType=7\r\n");
        QVERIFY(!setup.OpenBase(baseFolder(), database));
        QCOMPARE(setup.DatabaseKind(), 0);

        writeMarker("[DBKERNEL]\r\nDBType=1\r\n");
        QVERIFY(setup.OpenBase(baseFolder(), database));
        QCOMPARE(setup.DatabaseKind(), 1);

        writeMarker("[DBKERNEL]\r\nDBType=7\r\n");
        // The folder holds no tables, so detection by files would give SQL Server. Kind 1 can
        // therefore only come from the previous set-up.
        QVERIFY(setup.OpenBase(baseFolder(), database));
        QCOMPARE(setup.DatabaseKind(), 1);
        QCOMPARE(database.DatabaseName(), QStringLiteral("DBSource_Paradox"));

        // A Paradox set-up that fails still decides the kind.
        writeMarker("[DBKERNEL]\r\nDBType=0\r\nAlias=SqlAlias\r\n");
        QVERIFY(setup.OpenBase(baseFolder(), database));
        QCOMPARE(setup.DatabaseKind(), 0);
        writeMarker("[DBKERNEL]\r\nDBType=1\r\n");
        // This marker lacks the InitBDESettings key, so a Paradox set-up has to write it, and the
        // read-only mode makes that write fail. The mode does not hold back root, so the test
        // needs an ordinary user.
        QVERIFY(chmod(QFile::encodeName(basePath(QStringLiteral("VORTANIX.VER"))).constData(),
                      0444) == 0);
        QVERIFY(!setup.OpenBase(baseFolder(), database));
        QCOMPARE(setup.DatabaseKind(), 1);
        // The kind has moved on to 1, but the name is still that of the last set-up that
        // succeeded.
        QCOMPARE(setup.BaseDatabaseName(), QStringLiteral("SqlAlias"));
        // Made writable again so that the next writeMarker can replace the file.
        QVERIFY(chmod(QFile::encodeName(basePath(QStringLiteral("VORTANIX.VER"))).constData(),
                      0644) == 0);
        writeMarker("[DBKERNEL]\r\nDBType=7\r\n");
        QVERIFY(setup.OpenBase(baseFolder(), database));
        // Shows that the failed set-up counts: the last one to succeed had kind 0, yet the unknown
        // DBType follows the 1.
        QCOMPARE(setup.DatabaseKind(), 1);
    }

    // The Paradox road must store InitBDESettings=0 when the key is absent. If it cannot, OpenBase
    // returns false, no name is recorded and the file keeps its bytes.
    void readOnlyMarkerWithoutTuningKeyFails()
    {
        const QByteArray marker = "[DBKERNEL]\r\nDBType=1\r\n";
        writeMarker(marker);
        QVERIFY(chmod(QFile::encodeName(basePath(QStringLiteral("VORTANIX.VER"))).constData(),
                      0444) == 0);
        Session session;
        Database database(session);
        BaseSetup setup(session, QFile::encodeName(m_programFolder));
        QVERIFY(!setup.OpenBase(baseFolder(), database));
        QCOMPARE(setup.BaseDatabaseName(), QString());
        QCOMPARE(readFile(basePath(QStringLiteral("VORTANIX.VER"))), marker);
    }

    // InitBDESettings=1 asks for the engine options to be corrected during the set-up.
    // MAXFILEHANDLES at 200 in the store is the sign that this took place.
    void paradoxSetUpTunesTheEngine()
    {
        writeMarker("[DBKERNEL]\r\nDBType=1\r\n[Troubles]\r\nInitBDESettings=1\r\n");
        Session session;
        Database database(session);
        BaseSetup setup(session, QFile::encodeName(m_programFolder));
        QVERIFY(setup.OpenBase(baseFolder(), database));
        QCOMPARE(storeValue(QStringLiteral("\\SYSTEM\\INIT\\"), QStringLiteral("MAXFILEHANDLES")),
                 QStringLiteral("200"));
        // The set-up found the engine stopped and must leave it stopped.
        QVERIFY(!Engine::IsRunning());

        // An option missing from the engine store makes every such set-up fail.
        writeFile(m_storePath, "[\\SYSTEM\\INIT\\]\nLOCAL SHARE=TRUE\n");
        // The store now lacks MAXFILEHANDLES. The second call shows that the first failure did not
        // switch the tuning off in the marker.
        QVERIFY(!setup.OpenBase(baseFolder(), database));
        QVERIFY(!setup.OpenBase(baseFolder(), database));
        // The name from the successful set-up at the start survives both failures.
        QCOMPARE(setup.BaseDatabaseName(), QStringLiteral("DBSource_Paradox"));
    }

    void lockFilesRemovedOnParadoxSetUpOnly_data()
    {
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<bool>("removed");
        QTest::newRow("Paradox") << QByteArray("[DBKERNEL]\r\nDBType=1\r\n") << true;
        QTest::newRow("SQL Server")
            << QByteArray("[DBKERNEL]\r\nDBType=0\r\nDatabaseName=D\r\nServerName=S\r\n") << false;
    }

    void lockFilesRemovedOnParadoxSetUpOnly()
    {
        QFETCH(QByteArray, marker);
        QFETCH(bool, removed);
        writeMarker(marker);
        // The order matters below: the first two files go on a Paradox set-up, while the third,
        // PDOXUSRS.NET, stays in both rows.
        const QStringList names = {QStringLiteral("PDOXUSRS.LCK"), QStringLiteral("PARADOX.LCK"),
                                   QStringLiteral("PDOXUSRS.NET")};
        // Both folders get the files, since the clean-up covers the program folder as well as the
        // base folder.
        for (const QString &folder : {m_programFolder, m_baseFolder}) {
            for (const QString &name : names)
                writeFile(folder + name, "lock");
        }
        Session session;
        Database database(session);
        BaseSetup setup(session, QFile::encodeName(m_programFolder));
        QVERIFY(setup.OpenBase(baseFolder(), database));
        for (const QString &folder : {m_programFolder, m_baseFolder}) {
            QCOMPARE(QFile::exists(folder + names[0]), !removed);
            QCOMPARE(QFile::exists(folder + names[1]), !removed);
            QVERIFY(QFile::exists(folder + names[2]));
        }
    }

    void appServerPathCreated_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("created"); // empty: nothing may be created
        // The backslash in the marker value separates folder levels, so "App\Server" becomes two
        // nested folders below the base folder.
        QTest::newRow("two levels") << QByteArray("App\\Server") << QStringLiteral("App/Server");
        QTest::newRow("trailing separator") << QByteArray("Serveur\\") << QStringLiteral("Serveur");
        // ".." would lead from the base folder to its parent, the temporary directory.
        QTest::newRow("climbing out refused") << QByteArray("..\\Outside") << QString();
    }

    void appServerPathCreated()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, created);
        writeMarker("[DBKERNEL]\r\nDBType=1\r\nAppServerPath=" + value + "\r\n");
        Session session;
        Database database(session);
        BaseSetup setup(session, QFile::encodeName(m_programFolder));
        // Expected to succeed in all three rows: a refused path leads to no folder but does not
        // fail the set-up.
        QVERIFY(setup.OpenBase(baseFolder(), database));
        // Looks beside the base folder, which is where "..\Outside" would have ended up.
        if (created.isEmpty())
            QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("Outside"))));
        else
            QVERIFY(QFileInfo(basePath(created)).isDir());
    }

    // File name, section and keys are all in lower case here. Had the file or its keys been
    // missed, the empty folder would lead to the SQL Server road without an Alias, and OpenBase
    // would fail.
    void markerFileFoundWhateverItsLetterCase()
    {
        writeFile(basePath(QStringLiteral("vortanix.ver")),
                  "[dbkernel]\r\ndbtype=0\r\nalias=A\r\n");
        Session session;
        Database database(session);
        BaseSetup setup(session, QFile::encodeName(m_programFolder));
        QVERIFY(setup.OpenBase(baseFolder(), database));
        QCOMPARE(setup.BaseDatabaseName(), QStringLiteral("A"));
    }
};

QTEST_GUILESS_MAIN(TestBaseSetup)
#include "tst_basesetup.moc"
