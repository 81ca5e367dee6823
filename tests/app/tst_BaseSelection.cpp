/*
 * Drives the choice of a base in the main window from the click on the search button to the
 * resulting page. A Road says which base writeBase puts into a temporary folder; the open and
 * login dialogs are answered from lists filled beforehand, and SelectionDialogs notes what the
 * window showed as each dialog came. The whole selection runs inside the click, so the tests check
 * the page, the connection and the values in Main as soon as select returns. Drivers, alias and
 * environment are set once for the run, while the engine, its store, the window and the folders
 * start afresh for each test.
 */
#include "TestDialogs.h"
#include "app/Main.h"
#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/Session.h"
#include "db/engine/ConfigStore.h"
#include "db/engine/Engine.h"
#include "db/odbc/OdbcConnection.h"
#include "fixtures/DemoBase.h"
#include "fixtures/OdbcStandIn.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

// Goes into the environment in initTestCase, and failedSelectionResetsTheBasePage checks that no
// error box contains it.
const QString Password = QStringLiteral("Jamais-Montré-7");
const QString StandInAlias = QStringLiteral("StandIn");

using LoginAnswer = std::optional<std::pair<QString, QString>>;

// The ways a test base is made.
enum class Road {
    ParadoxDemo,          // the demo base, version 450
    ParadoxNoVersionRow,  // a Paradox base whose VERSION table has no DATABASE row
    ParadoxNoVersion,     // a Paradox base without VERSION table
    SqlServerUnset,       // an SQL Server marker naming no database, server or alias
    SqlServerClosedPort,  // an SQL Server base on a closed local port (FreeTDS)
    SqlServerStandIn,     // the DBSource_MSSQL road to the SQLite stand-in, version 452
    AliasStandIn,         // the marker's Alias naming a stand-in alias, version 5
    AliasStandInTextValue // the same, with a VERSION value that is no whole number
};

// The file is opened without the Text flag, so the \r\n endings of the marker files are written as
// given. A failed check returns from this function only, not from the test that called it.
void WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

// Dialogs that also note the state of the window when each one came.
class SelectionDialogs : public TestDialogs {
public:
    // Set by init once the window exists. While it is null, note still appends an empty string,
    // which keeps states in step with the dialogs.
    TFMain *window = nullptr;
    // Per dialog shown: LSource's caption, the status line, whether DbSource is connected.
    QStringList states;

    // What was shown, for failure messages.
    QString texts() const
    {
        QStringList lines;
        for (const Shown &item : shown)
            lines.append(item.kind + QStringLiteral(": ") + item.text);
        return lines.join(u'\n');
    }

    // Looks up the first dialog of that kind and takes the state at the same index. This holds
    // only while shown and states grow together, so a test that clears shown and then calls this
    // must clear states too.
    QString stateOf(const QString &kind) const
    {
        const qsizetype index = kinds().indexOf(kind);
        return index < 0 ? QString() : states.value(index);
    }

    bool executeOpenDialog(TOpenDialog &dialog) override
    {
        // Noted before the base class answers, so the state is that of the window while the dialog
        // is open and not what the answer leads to. The other overrides keep the same order.
        note();
        return TestDialogs::executeOpenDialog(dialog);
    }
    void showMessage(const QString &text) override
    {
        note();
        TestDialogs::showMessage(text);
    }
    void showException(const QString &message) override
    {
        note();
        TestDialogs::showException(message);
    }
    bool login(const QString &databaseName, QString &userName, QString &password) override
    {
        note();
        return TestDialogs::login(databaseName, userName, password);
    }
    void messageBeep() override
    {
        note();
        TestDialogs::messageBeep();
    }

private:
    void note() { states.append(window ? State(*window) : QString()); }

public:
    // Joins the source caption, the status line and the connection word with bars, for example
    // "folder/|Initialisation de la base de données...|déconnecté". It is public and static
    // because the tests also call it from a timer, when no dialog is open.
    static QString State(TFMain &window)
    {
        return window.LSource->text() + u'|' + window.Label3->text() + u'|' +
               (window.DbSource.Connected() ? QStringLiteral("connecté")
                                            : QStringLiteral("déconnecté"));
    }
};

} // namespace

// Lets the test tables carry this type as a column: addColumn and QFETCH work through Qt's
// meta-type system.
Q_DECLARE_METATYPE(Road)
Q_DECLARE_METATYPE(LoginAnswer)

class TestBaseSelection : public QObject {
    Q_OBJECT

private:
    // Lives for the whole run, unlike the folders below, because the registered drivers, the alias
    // and the engine store path all point into it.
    QTemporaryDir m_root;
    QByteArray m_storePath;
    // The database of the alias StandIn, written anew by each test that uses it.
    QString m_standInFile;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<QTemporaryDir> m_programDir;
    std::unique_ptr<SelectionDialogs> m_dialogs;
    // Declared after the dialogs and reset before them in cleanup, so the window never outlives
    // the object that answers its dialogs.
    std::unique_ptr<TFMain> m_window;

    // The closing slash matters: the window's captions are compared with this exact string.
    QString folderOf(const QString &name) const { return m_work->path() + u'/' + name + u'/'; }

    // Writes a base of that road into folder (ending with "/").
    void writeBase(Road road, const QString &folder)
    {
        QVERIFY(QDir().mkpath(folder));
        const QByteArray path = QFile::encodeName(folder);
        const QString standInFile = folder + QStringLiteral("base.sqlite");
        BaseSpec spec;
        switch (road) {
        case Road::ParadoxDemo:
            QCOMPARE(WriteDemoBase(path), QString());
            return;
        case Road::ParadoxNoVersionRow:
            // With no version in the specification, the VERSION table is written without its
            // DATABASE row, and the selection then shows version "0".
            spec.version.reset();
            QCOMPARE(WriteBase(path, spec), QString());
            return;
        case Road::ParadoxNoVersion:
            spec.versionTable = false;
            QCOMPARE(WriteBase(path, spec), QString());
            return;
        case Road::SqlServerUnset:
            WriteFile(folder + QStringLiteral("VORTANIX.VER"), "[DBKERNEL]\r\nDBType=0\r\n");
            return;
        case Road::SqlServerClosedPort:
            WriteFile(folder + QStringLiteral("VORTANIX.VER"),
                      "[DBKERNEL]\r\nDBType=0\r\nDatabaseName=Cabinet\r\n"
                      "ServerName=127.0.0.1,1\r\n");
            return;
        case Road::SqlServerStandIn:
            // The stored number counts hundredths: 452 is expected to be shown as "4,52".
            QCOMPARE(OdbcStandIn::writeBase(standInFile, 452, {QStringLiteral("L1.doc")}, {}),
                     QString());
            // The engine store's SQL Server driver is the stand-in.
            WriteFile(
                QFile::decodeName(m_storePath),
                ConfigStore::StockDefaults().replace(
                    "ODBC DRIVER=FreeTDS", "ODBC DRIVER=" + OdbcStandIn::sqliteDriver().toUtf8()));
            // The path can hold an accented letter, as in the folder "Cab 2é". Latin-1 and
            // Windows-1252 encode it as the same single byte, whereas UTF-8 would write two and
            // the database file would not be found.
            WriteFile(folder + QStringLiteral("VORTANIX.VER"),
                      // The marker file is Windows-1252 text.
                      QStringLiteral("[DBKERNEL]\r\nDBType=0\r\nDatabaseName=%1\r\n"
                                     "ServerName=local\r\n")
                          .arg(standInFile)
                          .toLatin1());
            return;
        case Road::AliasStandIn:
        case Road::AliasStandInTextValue:
            // The alias points at one fixed file for the whole run, so a database left by an
            // earlier test has to go first. Otherwise the CREATE TABLE in writeTextVersion would
            // meet a table that already exists.
            QFile::remove(m_standInFile);
            if (road == Road::AliasStandIn) {
                QCOMPARE(OdbcStandIn::writeBase(m_standInFile, 5, {QStringLiteral("L1.doc")}, {}),
                         QString());
            } else {
                writeTextVersion(m_standInFile);
            }
            // The marker names just the alias; the database file comes from the alias lines
            // registered in initTestCase.
            WriteFile(folder + QStringLiteral("VORTANIX.VER"),
                      "[DBKERNEL]\r\nDBType=0\r\nAlias=" + StandInAlias.toUtf8() + "\r\n");
            return;
        }
    }

    // Declares the VERSION column as text so that it can hold '4.5a', which does not convert to a
    // whole number. It opens the database directly through the driver, without the session or its
    // alias.
    static void writeTextVersion(const QString &databaseFile)
    {
        try {
            const std::unique_ptr<Connection> connection = OpenOdbcConnection(
                OdbcStandIn::sqliteDriver(), OdbcStandIn::sqliteParams(databaseFile));
            for (const char *sql :
                 {"CREATE TABLE VERSION (VERSION VARCHAR(20), MODULE VARCHAR(20))",
                  "INSERT INTO VERSION VALUES ('4.5a', 'DATABASE')"}) {
                std::unique_ptr<ResultSet> rows = connection->execute(QString::fromUtf8(sql), {});
                while (rows->next()) {
                }
            }
        } catch (const EDatabaseError &error) {
            QFAIL(qPrintable(error.message()));
        }
    }

    // Picks files in the open dialog and clicks the search button.
    void select(const std::optional<QStringList> &files)
    {
        // The answer must be queued before the click, because the open dialog asks for it while
        // click is still running. An empty optional stands for a cancelled dialog.
        m_dialogs->openAnswers.append(files);
        m_window->SbRechercherSource->click();
    }

    // For tests that need nothing between writing the base and choosing it. Those that start a
    // timer in between call writeBase and select themselves.
    void selectBase(Road road, const QString &folder)
    {
        writeBase(road, folder);
        select(QStringList{folder + QStringLiteral("VORTANIX.VER")});
    }

    // Says nothing about the connection, because a failed selection may leave it open: that
    // happens when connecting works and the version query then fails.
    void checkBasePageWithoutBase()
    {
        QCOMPARE(m_window->LSource->text(), NoBaseSelected);
        QCOMPARE(m_window->Label3->text(), QString());
        QCOMPARE(Main::Step, 0);
        QVERIFY(m_window->PMain->isVisible());
        QVERIFY(!m_window->PSelect->isVisible());
        QVERIFY(!m_window->Button1->isEnabled());
        QVERIFY(!m_window->BtExecuter->isEnabled());
        QVERIFY(m_window->isEnabled());
    }

    // Expects folder with its closing slash and version as displayed, with a decimal comma, such
    // as "4,5". The button states are the reverse of the page without a base for BtExecuter, while
    // Button1 stays disabled on both.
    void checkOptionsPage(const QString &folder, const QString &version)
    {
        QCOMPARE(Main::Step, 1);
        QCOMPARE(Main::BaseVersion, version);
        QCOMPARE(m_window->LSource->text(), folder);
        QCOMPARE(m_window->Label3->text(), QString());
        QVERIFY(m_window->PSelect->isVisible());
        QVERIFY(!m_window->PMain->isVisible());
        QCOMPARE(m_window->Label7->text(), QStringLiteral("Base sélectionnée : ") + folder);
        QCOMPARE(m_window->Label8->text(), QStringLiteral("Version : ") + version);
        QVERIFY(!m_window->Button1->isEnabled());
        QVERIFY(m_window->BtExecuter->isEnabled());
        QVERIFY(m_window->DbSource.Connected());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        const QString odbcFolder = m_root.filePath(QStringLiteral("odbc"));
        QVERIFY(QDir().mkpath(odbcFolder));
        const QString error = OdbcStandIn::registerDrivers(odbcFolder);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_storePath = QFile::encodeName(m_root.filePath(QStringLiteral("engine.cfg")));
        // Points the engine at a store inside the temporary folder, so it has to be set before the
        // first selection starts the engine.
        qputenv("OSTRIVANEL_ENGINE_CFG", m_storePath);
        // An alias the session knows for the whole run, as a deployment would configure it.
        m_standInFile = m_root.filePath(QStringLiteral("standin.sqlite"));
        // The database file need not exist yet; writeBase creates it for the roads that go through
        // the alias.
        Session::Default().AddAlias(StandInAlias, QStringLiteral("MSSQL"),
                                    OdbcStandIn::sqliteAliasLines(m_standInFile));
        qputenv("OSTRIVANEL_MSSQL_PASSWORD", Password.toUtf8());
        // The expected version texts use the French decimal comma, so they must not depend on the
        // locale of the machine.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    }

    void init()
    {
        Engine::Stop();
        QFile::remove(QFile::decodeName(m_storePath));
        m_work = std::make_unique<QTemporaryDir>();
        m_programDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_work->isValid() && m_programDir->isValid());
        Main::Reset();
        // Values that no base here produces. A test that finds them again knows that the selection
        // left them alone, which an empty string could not show.
        Main::BaseDatabaseName = QStringLiteral("Avant");
        Main::BaseVersion = QStringLiteral("9,99");
        // The dialogs come before the window, and the window is handed to them once it exists so
        // that note can read its state.
        m_dialogs = std::make_unique<SelectionDialogs>();
        m_window = std::make_unique<TFMain>(QFile::encodeName(m_programDir->path()) + '/');
        m_dialogs->window = m_window.get();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // The window, which holds the database connection, goes before the folder in which the
        // base lies.
        m_window.reset();
        m_dialogs.reset();
        m_work.reset();
        m_programDir.reset();
        Engine::Stop();
    }

    void successfulSelectionShowsTheOptionsPage_data()
    {
        QTest::addColumn<Road>("road");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<int>("databaseKind");
        QTest::addColumn<QString>("databaseName");

        const QString open = QStringLiteral("Open");
        const QString login = QStringLiteral("Login");
        QTest::newRow("Paradox demo base, no login")
            << Road::ParadoxDemo << QStringLiteral("4,5") << QStringList{open} << 1
            << QStringLiteral("DBSource_Paradox");
        QTest::newRow("no version row reads 0")
            << Road::ParadoxNoVersionRow << QStringLiteral("0") << QStringList{open} << 1
            << QStringLiteral("DBSource_Paradox");
        QTest::newRow("SQL Server road to the stand-in")
            << Road::SqlServerStandIn << QStringLiteral("4,52") << QStringList{open, login} << 0
            << QStringLiteral("DBSource_MSSQL");
        QTest::newRow("marker alias to the stand-in")
            << Road::AliasStandIn << QStringLiteral("0,05") << QStringList{open, login} << 0
            << StandInAlias;
    }

    void successfulSelectionShowsTheOptionsPage()
    {
        QFETCH(Road, road);
        QFETCH(QString, version);
        QFETCH(QStringList, kinds);
        QFETCH(int, databaseKind);
        QFETCH(QString, databaseName);

        // The name has a blank and an accented letter, so the path is also tested through the
        // marker file, the captions and the connection.
        const QString folder = folderOf(QStringLiteral("Cab 2é"));
        writeBase(road, folder);
        // Queued for every row; the Paradox rows ask for no login and leave it unused.
        m_dialogs->loginAnswers.append(std::pair{QStringLiteral("sa"), QStringLiteral("typed")});
        // Runs at the first message pump of the selection.
        QString stateAtFirstPump;
        // A zero timer fires only when events are processed. The selection runs inside the click,
        // so the variable stays empty unless the selection itself pumps events, and the comparison
        // further down then fails.
        QTimer::singleShot(0, m_window.get(),
                           [&] { stateAtFirstPump = SelectionDialogs::State(*m_window); });

        // Of several files chosen, the first one's folder is taken.
        const QString marker = folder + QStringLiteral("VORTANIX.VER");
        // The second folder is never created, so a selection that used it could not reach the
        // options page.
        select(QStringList{marker,
                           folderOf(QStringLiteral("Autre")) + QStringLiteral("VORTANIX.VER")});

        // Checked with QVERIFY2 so that a failure prints the texts of the boxes, which tell more
        // than a list of kinds.
        QVERIFY2(m_dialogs->kinds() == kinds, qPrintable(m_dialogs->texts()));
        const TestDialogs::Shown &openShown = m_dialogs->shown.first();
        QCOMPARE(openShown.text, QStringLiteral("Base Ostrivanel|Vortanix.ver"));
        QCOMPARE(openShown.directory, QDir::homePath() + QStringLiteral("/Ostrivanel"));
        QCOMPARE(openShown.caption, QString());
        QVERIFY(m_window->OpenDialog1.AllowMultiSelect);
        QCOMPARE(m_window->OpenDialog1.FileName, marker);

        QCOMPARE(stateAtFirstPump,
                 folder + QStringLiteral("|Initialisation de la base de données...|déconnecté"));
        if (kinds.contains(QStringLiteral("Login"))) {
            // Index 1 because the login follows the open dialog. In a login entry, text holds the
            // database name and directory the user name.
            const TestDialogs::Shown &loginShown = m_dialogs->shown.at(1);
            QCOMPARE(loginShown.text, databaseName);
            QCOMPARE(loginShown.directory, QStringLiteral("sa"));
            QCOMPARE(m_dialogs->stateOf(QStringLiteral("Login")),
                     folder + QStringLiteral("|Connexion à la base de données...|déconnecté"));
        }

        checkOptionsPage(folder, version);
        QCOMPARE(Main::DatabaseKind, databaseKind);
        QCOMPARE(Main::BaseDatabaseName, databaseName);
        // The engine was stopped in init, so it is the selection that started it.
        QVERIFY(Engine::IsRunning());

        // Both datasets reach the connection by its name; the query is left closed and empty.
        QCOMPARE(m_window->Table1.DatabaseName(), databaseName);
        QCOMPARE(m_window->Query1.DatabaseName(), databaseName);
        QVERIFY(!m_window->Query1.Active());
        QVERIFY(m_window->Query1.SQL().isEmpty());
        // Opening a table is the proof that the database name leads to a live connection; the
        // names alone could match without one.
        m_window->Table1.setTableName(QStringLiteral("Letters"));
        m_window->Table1.Open();
        QVERIFY(m_window->Table1.Active());
        m_window->Table1.Close();
    }

    void cancelledDialogChangesNothing()
    {
        const QString folder = folderOf(QStringLiteral("Demo"));
        selectBase(Road::ParadoxDemo, folder);
        checkOptionsPage(folder, QStringLiteral("4,5"));
        // The successful selection left this label empty. A text of its own is needed to see that
        // cancelling does not clear it.
        m_window->Label3->setText(QStringLiteral("état"));
        // Leaves just the dialogs of the second selection in the list that is checked next.
        m_dialogs->shown.clear();

        select(std::nullopt);

        QCOMPARE(m_dialogs->kinds(), QStringList{QStringLiteral("Open")});
        QCOMPARE(m_window->LSource->text(), folder);
        QCOMPARE(m_window->Label3->text(), QStringLiteral("état"));
        QVERIFY(m_window->DbSource.Connected());
        QCOMPARE(Main::BaseVersion, QStringLiteral("4,5"));
        QCOMPARE(Main::BaseDatabaseName, QStringLiteral("DBSource_Paradox"));
        QCOMPARE(Main::Step, 1);
    }

    // The rows fail at successive stages: set-up of the base, connection, login, version query.
    // The two connection failures beep and then show a box, an unusable marker says nothing, and a
    // failing version query shows a box without a beep. The folder of the open dialog goes back to
    // its default only in the silent case.
    void failedSelectionResetsTheBasePage_data()
    {
        QTest::addColumn<Road>("road");
        QTest::addColumn<LoginAnswer>("loginAnswer");
        QTest::addColumn<QStringList>("kinds");
        // The whole text of the box, or, when partial, a part that follows "Erreur : ".
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("wholeMessage");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("initialFolderReset");

        const QString open = QStringLiteral("Open");
        const QString login = QStringLiteral("Login");
        const QString beep = QStringLiteral("Beep");
        const QString box = QStringLiteral("ShowMessage");
        const LoginAnswer typed = std::pair{QStringLiteral("sa"), QStringLiteral("Tapé-9")};

        QTest::newRow("base not configurable: silent")
            << Road::SqlServerUnset << typed << QStringList{open} << QString() << true << false
            << true;
        // Only part of the text is compared, since the rest comes from the driver.
        QTest::newRow("connection refused: one beep, then the driver's message")
            << Road::SqlServerClosedPort << typed << QStringList{open, login, beep, box}
            << QStringLiteral("Unable to connect") << false << false << false;
        // A default LoginAnswer is an empty optional, which the login dialog takes as cancelled.
        QTest::newRow("login cancelled")
            << Road::SqlServerClosedPort << LoginAnswer() << QStringList{open, login, beep, box}
            << QStringLiteral(
                   "Erreur : Impossible de se connecter à la base de données 'DBSource_MSSQL'")
            << true << false << false;
        QTest::newRow("version query failing: no beep, still connected")
            << Road::ParadoxNoVersion << typed << QStringList{open, box}
            << QStringLiteral("Erreur : Table introuvable : VERSION") << true << true << false;
    }

    void failedSelectionResetsTheBasePage()
    {
        QFETCH(Road, road);
        QFETCH(LoginAnswer, loginAnswer);
        QFETCH(QStringList, kinds);
        QFETCH(QString, message);
        QFETCH(bool, wholeMessage);
        QFETCH(bool, connected);
        QFETCH(bool, initialFolderReset);

        const QString folder = folderOf(QStringLiteral("Base"));
        // A folder that is not the default, so that a reset can be told from a value left as it
        // was.
        m_window->OpenDialog1.InitialDir = QStringLiteral("/ailleurs");
        m_dialogs->loginAnswers.append(loginAnswer);
        selectBase(road, folder);

        QCOMPARE(m_dialogs->kinds(), kinds);
        checkBasePageWithoutBase();
        QCOMPARE(m_window->DbSource.Connected(), connected);
        // Still the value from init: none of these failures gets as far as storing a version.
        QCOMPARE(Main::BaseVersion, QStringLiteral("9,99"));
        QCOMPARE(m_window->OpenDialog1.InitialDir,
                 initialFolderReset ? QDir::homePath() + QStringLiteral("/Ostrivanel")
                                    : QStringLiteral("/ailleurs"));
        // Set-up fails before a database name is chosen, so the name from init must remain. The
        // other roads get past that point, and their name is not checked here.
        if (road == Road::SqlServerUnset)
            QCOMPARE(Main::BaseDatabaseName, QStringLiteral("Avant"));

        // Without a box the last dialog shown is the open dialog, and the checks below would read
        // the wrong entry.
        if (!kinds.contains(QStringLiteral("ShowMessage")))
            return;
        const TestDialogs::Shown &shown = m_dialogs->shown.last();
        QCOMPARE(shown.caption, QStringLiteral("Purge des données des bases Ostrivanel"));
        if (wholeMessage) {
            QCOMPARE(shown.text, message);
        } else {
            QVERIFY2(shown.text.startsWith(QStringLiteral("Erreur : ")), qPrintable(shown.text));
            QVERIFY2(shown.text.contains(message), qPrintable(shown.text));
        }
        // Neither the password from the environment nor the one typed into the login may show up
        // in the message, driver text included.
        QVERIFY(!shown.text.contains(Password));
        QVERIFY(!shown.text.contains(QStringLiteral("Tapé-9")));
        // The page is reset only once the box is closed.
        QCOMPARE(m_dialogs->stateOf(QStringLiteral("ShowMessage")),
                 folder + QStringLiteral("|Connexion à la base de données...|") +
                     (connected ? QStringLiteral("connecté") : QStringLiteral("déconnecté")));
    }

    void nextSelectionDisconnectsFirst()
    {
        selectBase(Road::ParadoxNoVersion, folderOf(QStringLiteral("SansVersion")));
        // The precondition of this test: the missing VERSION table fails the selection only after
        // the connection is made, and that connection stays open.
        QVERIFY(m_window->DbSource.Connected());
        checkBasePageWithoutBase();
        // Both lists are cleared together so that their indexes still match.
        m_dialogs->shown.clear();
        m_dialogs->states.clear();

        // The connection left open goes before the new base is set up, which
        // could not change a connected database.
        const QString folder = folderOf(QStringLiteral("Demo"));
        writeBase(Road::ParadoxDemo, folder);
        QString stateAtFirstPump;
        QTimer::singleShot(0, m_window.get(),
                           [&] { stateAtFirstPump = SelectionDialogs::State(*m_window); });
        select(QStringList{folder + QStringLiteral("VORTANIX.VER")});

        // The new folder is already shown while the connection reads "déconnecté", so the old
        // connection was closed before the first event of the new selection.
        QCOMPARE(stateAtFirstPump,
                 folder + QStringLiteral("|Initialisation de la base de données...|déconnecté"));
        QCOMPARE(m_dialogs->kinds(), QStringList{QStringLiteral("Open")});
        checkOptionsPage(folder, QStringLiteral("4,5"));
    }

    void baseAfterAnAliasBaseConnectsToItsOwnDatabase()
    {
        // The login of a base reached through its marker's alias is cancelled...
        m_dialogs->loginAnswers.emplaceBack(std::nullopt);
        // The empty login answer queued above makes this selection fail after the alias has been
        // put on the connection.
        selectBase(Road::AliasStandIn, folderOf(QStringLiteral("ParAlias")));
        checkBasePageWithoutBase();
        // Confirms that the alias is still there after the failure; without it the second half of
        // the test would prove nothing.
        QCOMPARE(m_window->DbSource.AliasName(), StandInAlias);
        m_dialogs->shown.clear();

        // ...then a Paradox base is chosen: it connects to its own tables, not
        // through the alias that the first set-up left on the connection.
        const QString folder = folderOf(QStringLiteral("Demo"));
        selectBase(Road::ParadoxDemo, folder);
        // The list must hold the open dialog alone: going through the old alias would bring up a
        // login as well.
        QVERIFY2(m_dialogs->kinds() == QStringList{QStringLiteral("Open")},
                 qPrintable(m_dialogs->texts()));
        checkOptionsPage(folder, QStringLiteral("4,5"));
        QCOMPARE(Main::BaseDatabaseName, QStringLiteral("DBSource_Paradox"));
    }

    // Text such as '4.5a' raises an error that the selection does not turn into its own message
    // box. It arrives through showException, listed as "Error", and the page is not reset as it is
    // for the failures tested above.
    void versionThatIsNoWholeNumberReachesTheDefaultErrorBox()
    {
        const QString folder = folderOf(QStringLiteral("Texte"));
        m_dialogs->loginAnswers.append(std::pair{QStringLiteral("sa"), QStringLiteral("x")});
        selectBase(Road::AliasStandInTextValue, folder);

        QCOMPARE(m_dialogs->kinds(), (QStringList{QStringLiteral("Open"), QStringLiteral("Login"),
                                                  QStringLiteral("Error")}));
        QVERIFY2(m_dialogs->shown.last().text.contains(QStringLiteral("4.5a")),
                 qPrintable(m_dialogs->shown.last().text));
        // The captions stay as they were when the conversion failed: the chosen folder and the
        // connection status line.
        QCOMPARE(m_window->LSource->text(), folder);
        QCOMPARE(m_window->Label3->text(), QStringLiteral("Connexion à la base de données..."));
        QCOMPARE(Main::Step, 0);
        QCOMPARE(Main::BaseVersion, QStringLiteral("9,99"));
        QVERIFY(!m_window->Button1->isEnabled());
        // The next search depends on this, because click does nothing on a button of a disabled
        // window.
        QVERIFY(m_window->isEnabled());

        // A new search starts again from the beginning.
        const QString demo = folderOf(QStringLiteral("Demo"));
        selectBase(Road::ParadoxDemo, demo);
        checkOptionsPage(demo, QStringLiteral("4,5"));
    }
};

QTEST_MAIN(TestBaseSelection)
#include "tst_BaseSelection.moc"
