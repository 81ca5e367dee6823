/*
 * Exercises the engine's start and stop and the text file that holds its configuration.
 * Engine::Start finds the file through an environment variable and creates it with stock content
 * if it is absent; ConfigStore then loads it, hands out the fields of a node, takes changed fields
 * back in memory and writes them on Save. The engine's running state and the environment belong to
 * the whole process, so init stops the engine and sets the path again before each test.
 */
#include "db/DatabaseError.h"
#include "db/engine/ConfigStore.h"
#include "db/engine/Engine.h"
#include "fixtures/FileTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reduces fields to name and value, in their order, so that QCOMPARE can compare them as plain
// pairs.
QList<std::pair<QString, QString>> pairs(const QList<ConfigField> &fields)
{
    QList<std::pair<QString, QString>> result;
    for (const ConfigField &field : fields)
        result.append({field.name, field.value});
    return result;
}

} // namespace

class TestEngineStore : public QObject {
    Q_OBJECT

private:
    // Assigning a new folder in init destroys the previous object, which removes the previous
    // test's files with it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_storePath;

private Q_SLOTS:
    // The folders "cfg/engine" are not made here, so a test that starts the engine also proves
    // that Start creates them. A test that needs them earlier makes them itself.
    void init()
    {
        Engine::Stop();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_storePath = m_dir->filePath(QStringLiteral("cfg/engine/engine.cfg"));
        qputenv("OSTRIVANEL_ENGINE_CFG", QFile::encodeName(m_storePath));
    }

    void cleanup() { Engine::Stop(); }

    void startCreatesTheStockStore()
    {
        QVERIFY(!Engine::IsRunning());
        QVERIFY(!Engine::ConfigFile());
        Engine::Start();
        QVERIFY(Engine::IsRunning());
        // While the engine runs, ConfigFile must hold a path. Without one, value_or gives an empty
        // array and the comparison fails instead of reading an absent value.
        QCOMPARE(Engine::ConfigFile().value_or(QByteArray()), QFile::encodeName(m_storePath));

        const ConfigStore store = ConfigStore::Load(QFile::encodeName(m_storePath));
        // Nodes come back in file order with a backslash at both ends, the form in which ReadNode
        // is given them below.
        QCOMPARE(store.NodePaths(), (QStringList{QStringLiteral("\\SYSTEM\\INIT\\"),
                                                 QStringLiteral("\\DRIVERS\\PARADOX\\INIT\\"),
                                                 QStringLiteral("\\DRIVERS\\MSSQL\\INIT\\")}));
        QCOMPARE(pairs(store.ReadNode(QStringLiteral("\\SYSTEM\\INIT\\"))),
                 (QList<std::pair<QString, QString>>{
                     {QStringLiteral("LOCAL SHARE"), QStringLiteral("FALSE")},
                     {QStringLiteral("MAXFILEHANDLES"), QStringLiteral("48")},
                     {QStringLiteral("LANGDRIVER"), QStringLiteral("DBWINUS0")}}));
        QCOMPARE(pairs(store.ReadNode(QStringLiteral("\\DRIVERS\\PARADOX\\INIT\\"))),
                 (QList<std::pair<QString, QString>>{
                     {QStringLiteral("LANGDRIVER"), QStringLiteral("ascii")}}));
        QCOMPARE(pairs(store.ReadNode(QStringLiteral("\\DRIVERS\\MSSQL\\INIT\\"))),
                 (QList<std::pair<QString, QString>>{
                     {QStringLiteral("ODBC DRIVER"), QStringLiteral("FreeTDS")}}));

        Engine::Stop();
        QVERIFY(!Engine::IsRunning());
        QVERIFY(!Engine::ConfigFile());
    }

    // The store here has one node with one field, far less than the stock one. Start must neither
    // fill in the rest nor reset TRUE to the stock FALSE.
    void startKeepsAnExistingStore()
    {
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("cfg/engine"))));
        writeFile(m_storePath, "[\\SYSTEM\\INIT\\]\nLOCAL SHARE=TRUE\n");
        Engine::Start();
        QCOMPARE(readFile(m_storePath), QByteArray("[\\SYSTEM\\INIT\\]\nLOCAL SHARE=TRUE\n"));
    }

    void startFailsWithoutAPlaceForTheStore()
    {
        // No folder can be made below a plain file, so creating the store fails whatever rights
        // the user has.
        writeFile(m_dir->filePath(QStringLiteral("plain")), "a file, not a folder");
        qputenv("OSTRIVANEL_ENGINE_CFG",
                QFile::encodeName(m_dir->filePath(QStringLiteral("plain/engine.cfg"))));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, Engine::Start());
        QVERIFY(!Engine::IsRunning());
    }

    // The rows go down the order of precedence: the explicit path is taken as it is, then
    // XDG_CONFIG_HOME, then ".config" below HOME. With none of them the path is empty.
    void globalConfigurationNamesTheStore_data()
    {
        QTest::addColumn<QByteArray>("explicitPath");
        QTest::addColumn<QByteArray>("configHome");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("explicit") << QByteArray("/x/e.cfg") << QByteArray("/xdg")
                                  << QByteArray("/home/u") << QByteArray("/x/e.cfg");
        QTest::newRow("xdg") << QByteArray() << QByteArray("/xdg") << QByteArray("/home/u")
                             << QByteArray("/xdg/ostrivanel-purge/engine.cfg");
        QTest::newRow("home") << QByteArray() << QByteArray() << QByteArray("/home/u")
                              << QByteArray("/home/u/.config/ostrivanel-purge/engine.cfg");
        QTest::newRow("relative xdg ignored")
            << QByteArray() << QByteArray("rel") << QByteArray("/home/u")
            << QByteArray("/home/u/.config/ostrivanel-purge/engine.cfg");
        QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    }

    void globalConfigurationNamesTheStore()
    {
        QFETCH(QByteArray, explicitPath);
        QFETCH(QByteArray, configHome);
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, expected);
        const QByteArray savedHome = qgetenv("HOME");
        const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        // An empty value removes the variable, so an empty column stands for "not set". The same
        // holds when the saved values are put back.
        auto set = [](const char *name, const QByteArray &value) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        set("OSTRIVANEL_ENGINE_CFG", explicitPath);
        set("XDG_CONFIG_HOME", configHome);
        set("HOME", home);
        // HOME and XDG_CONFIG_HOME are restored before the comparison, because a failing QCOMPARE
        // leaves the function at once and later tests would run with the wrong folders. init sets
        // the engine's own variable again.
        const QByteArray path = EngineConfigPath();
        set("HOME", savedHome);
        set("XDG_CONFIG_HOME", savedConfigHome);
        QCOMPARE(path, expected);
    }

    void savingKeepsEveryOtherLine()
    {
        // Mixes what a rewrite could easily damage: both kinds of line break, comments, a line
        // without an equals sign, a byte that is not valid UTF-8, a second node with the same path
        // in other case, and a last line without a break. The expected result differs in one word,
        // FALSE becoming TRUE, and even the blanks around that equals sign stay.
        const QByteArray before = "; engine settings\r\n"
                                  "[\\SYSTEM\\INIT\\]\r\n"
                                  "LOCAL SHARE = FALSE\r\n"
                                  "# kept\r\n"
                                  "MAXFILEHANDLES=48\r\n"
                                  "not a field\r\n"
                                  "\r\n"
                                  "[\\DATABASES\\Caf\xc3\xa9\\DB INFO\\]\n"
                                  "TYPE=STANDARD\n"
                                  "PATH=/bases/\xff\n"
                                  "[\\system\\init\\]\n"
                                  "LOCAL SHARE=second node of the same path";
        const QByteArray after = "; engine settings\r\n"
                                 "[\\SYSTEM\\INIT\\]\r\n"
                                 "LOCAL SHARE = TRUE\r\n"
                                 "# kept\r\n"
                                 "MAXFILEHANDLES=48\r\n"
                                 "not a field\r\n"
                                 "\r\n"
                                 "[\\DATABASES\\Caf\xc3\xa9\\DB INFO\\]\n"
                                 "TYPE=STANDARD\n"
                                 "PATH=/bases/\xff\n"
                                 "[\\system\\init\\]\n"
                                 "LOCAL SHARE=second node of the same path";
        const QString path = m_dir->filePath(QStringLiteral("engine.cfg"));
        writeFile(path, before);

        ConfigStore store = ConfigStore::Load(QFile::encodeName(path));
        // Node paths match without regard to case, and the first matching node is the one read.
        // Its comment and its line without an equals sign are not fields, which leaves two.
        QList<ConfigField> fields = store.ReadNode(QStringLiteral("\\System\\Init\\"));
        QCOMPARE(pairs(fields), (QList<std::pair<QString, QString>>{
                                    {QStringLiteral("LOCAL SHARE"), QStringLiteral("FALSE")},
                                    {QStringLiteral("MAXFILEHANDLES"), QStringLiteral("48")}}));
        QVERIFY(!store.IsModified());
        fields[0].value = QStringLiteral("TRUE");
        store.ModifyNode(QStringLiteral("\\SYSTEM\\INIT\\"), fields);
        QVERIFY(store.IsModified());
        // ModifyNode works in memory; the file keeps its old bytes until Save.
        QCOMPARE(readFile(path), before);
        store.Save();
        QCOMPARE(readFile(path), after);
        // An unknown node gives an empty list, not an exception.
        QVERIFY(store.ReadNode(QStringLiteral("\\NO\\SUCH\\NODE\\")).isEmpty());
    }

    // A line break inside a value would start a new line in the file: the first row would add a
    // second MAXFILEHANDLES. Outer blanks would be lost, since reading "LOCAL SHARE = FALSE" gives
    // "FALSE" without them.
    void valuesThatCannotBeStoredAreRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("line feed") << QStringLiteral("TRUE\nMAXFILEHANDLES=1");
        QTest::newRow("carriage return") << QStringLiteral("TRUE\r");
        QTest::newRow("zero") << QString(QChar(u'\0'));
        QTest::newRow("leading blank") << QStringLiteral(" TRUE");
        QTest::newRow("trailing blank") << QStringLiteral("TRUE ");
    }

    void valuesThatCannotBeStoredAreRefused()
    {
        QFETCH(QString, value);
        // No file exists at this path, so the stock content is loaded without starting the engine,
        // and fields[0] is LOCAL SHARE.
        ConfigStore store = ConfigStore::LoadOrStock(QFile::encodeName(m_storePath));
        const QString node = QStringLiteral("\\SYSTEM\\INIT\\");
        QList<ConfigField> fields = store.ReadNode(node);
        const QList<ConfigField> unchanged = fields;
        fields[0].value = value;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, store.ModifyNode(node, fields));
        // A refusal must leave no trace: the store is not marked as modified and reads as before.
        QVERIFY(!store.IsModified());
        QCOMPARE(pairs(store.ReadNode(node)), pairs(unchanged));
    }

    void longValuesAreKeptWhole()
    {
        Engine::Start();
        ConfigStore store = ConfigStore::Load(QFile::encodeName(m_storePath));
        const QString node = QStringLiteral("\\DRIVERS\\MSSQL\\INIT\\");
        QList<ConfigField> fields = store.ReadNode(node);
        fields[0].value = QString(5000, u'd');
        store.ModifyNode(node, fields);
        store.Save();
        // Loading the file afresh shows that all 5000 characters reached the disk, not just the
        // store in memory.
        QCOMPARE(ConfigStore::Load(QFile::encodeName(m_storePath)).ReadNode(node)[0].value,
                 QString(5000, u'd'));
    }

    // ModifyNode changes values, not the shape of a node. Two fields for a node of three are
    // refused, and so are three fields with one renamed.
    void fieldsMustMatchTheNode()
    {
        ConfigStore store = ConfigStore::LoadOrStock(QFile::encodeName(m_storePath));
        const QString node = QStringLiteral("\\SYSTEM\\INIT\\");
        QList<ConfigField> fields = store.ReadNode(node);
        fields.removeLast();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, store.ModifyNode(node, fields));
        fields = store.ReadNode(node);
        fields[1].name = QStringLiteral("OTHER");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, store.ModifyNode(node, fields));
        QVERIFY(!store.IsModified());
    }

    void unreadableStoreIsAnError()
    {
        // An existing path that cannot be read as a file must raise an error.
        QVERIFY(QDir().mkpath(m_storePath)); // a folder where the file should be
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ConfigStore::Load(QFile::encodeName(m_storePath)));
    }
};

QTEST_GUILESS_MAIN(TestEngineStore)
#include "tst_enginestore.moc"
