#include "TestDialogs.h"
#include "app/FProgress.h"
#include "app/Main.h"
#include "db/engine/ConfigStore.h"
#include "db/engine/Engine.h"
#include "fixtures/FileTree.h"
#include "fixtures/OdbcStandIn.h"
#include "fixtures/TdsStandIn.h"
#include "purge/journal/JournalEntry.h"
#include "purge/journal/JournalReader.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Names = QList<QByteArray>;

const QString Password = u"Mot-de-passe-été"_s;
const QString DatabaseText = u"Cabinet été"_s;
const QString Confirmation = u"Attention ! Vous allez supprimer les fichiers \"inexploités\" "
                             u"présents dans la base sélectionnée. Voulez-vous continuer ?"_s;
const QString CloseQuestion = u"Voulez-vous fermer le programme ?"_s;
const QString Lost = u"La connexion au serveur de base de données a été perdue."_s;

// The document files of the base; those named by no row are the ones a purge takes.
const Names Referenced = {"Letters/L1.doc",      "Letters/Lété.doc",    "Letters/2024/L7.doc",
                          "Images/IMG_0001.JPG", "Images/scan été.png", "Docs/rapport.pdf",
                          "Imports/import1.txt"};
const Names Unreferenced = {"Letters/L2.doc", "Letters/2024/L8.doc", "Images/IMG_0002.JPG",
                            "Docs/ancien.pdf", "Imports/import2.txt"};
// Not looked at: the letters pattern is "L*.*".
const Names Ignored = {"Letters/notes.txt"};

const QStringList LetterRows = {u"L1.DOC"_s, u"LÉTÉ.doc"_s, u"L7.doc"_s};
const QStringList ImageRows = {u"C:\\Base\\Images\\IMG_0001.JPG"_s, u"D:\\Scans\\SCAN ÉTÉ.PNG"_s,
                               u"rapport.pdf"_s, u"\\\\serveur\\imports\\import1.txt"_s};

// Distinct content per file, every byte value included.
QByteArray ContentOf(const QByteArray &relative)
{
    QByteArray content = relative + '\n';
    for (int i = 0; i < 256; ++i)
        content.append(char(i));
    return content + relative;
}

// Runs a helper that checks as it goes and ends the test at its first failure.
#define STEP(call)                                                                                 \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

QString BoxTexts(const TestDialogs &dialogs)
{
    QStringList texts;
    for (const TestDialogs::Shown &box : dialogs.shown)
        texts.append(box.kind + u": "_s + box.text);
    return texts.join(u'\n');
}

} // namespace

// The window on a SQL Server base served by the TDS stand-in through the real
// FreeTDS driver: selection with the login dialog, version, purges, lost
// connections.
class TestSqlServerWindow : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_work;
    QByteArray m_base;   // ends with "/"
    QByteArray m_backup; // does not exist before a run
    std::unique_ptr<TdsStandIn> m_server;
    std::unique_ptr<TestDialogs> m_dialogs;
    std::unique_ptr<TFMain> m_window;
    std::unique_ptr<TProgressDlg> m_progress;

    void writeEngineStore(const QByteArray &mssqlLines)
    {
        QFile file(m_root.filePath(u"engine.cfg"_s));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ConfigStore::StockDefaults().replace("ODBC DRIVER=FreeTDS\n",
                                                        "ODBC DRIVER=FreeTDS\n" + mssqlLines));
    }

    // A base folder with its documents and a marker file naming the server.
    void startServer(const TdsStandIn::Options &given = {})
    {
        TdsStandIn::Options options = given;
        options.password = Password;
        options.database = DatabaseText;
        m_server = std::make_unique<TdsStandIn>(m_work->filePath(u"server"_s));
        QVERIFY(QDir().mkpath(m_work->filePath(u"server"_s)));
        QCOMPARE(TdsStandIn::writeBase(m_server->sqliteFile(), 450, LetterRows, ImageRows),
                 QString());
        const QString error = m_server->start(options);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QVERIFY(MakeTree(m_base.chopped(1), {"Letters/2024/", "Images/", "Docs/", "Imports/"}));
        for (const Names &names : {Referenced, Unreferenced, Ignored}) {
            for (const QByteArray &name : names)
                QVERIFY(WriteTestFile(m_base + name, ContentOf(name)));
        }
        // The marker file is Windows-1252 text.
        const QByteArray marker =
            u"[DBKERNEL]\r\nDBType=0\r\nDatabaseName=%1\r\nServerName=%2\r\n"_s
                .arg(DatabaseText, m_server->serverName())
                .toLatin1();
        QVERIFY(WriteTestFile(m_base + "VORTANIX.VER", marker));
    }

    void openWindow()
    {
        const QByteArray programFolder = QFile::encodeName(m_work->path()) + "/Program/";
        QVERIFY(QDir().mkpath(QFile::decodeName(programFolder)));
        m_window = std::make_unique<TFMain>(programFolder);
        m_progress = std::make_unique<TProgressDlg>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // The search button with the marker file picked and the password typed.
    void selectBase()
    {
        m_dialogs->openAnswers.append(QStringList{QFile::decodeName(m_base + "VORTANIX.VER")});
        m_dialogs->loginAnswers.append(std::pair{u"sa"_s, Password});
        m_window->SbRechercherSource->click();
    }

    void checkOptionsPage()
    {
        QVERIFY2(m_dialogs->kinds() == (QStringList{u"Open"_s, u"Login"_s}),
                 qPrintable(BoxTexts(*m_dialogs)));
        QCOMPARE(m_dialogs->shown.at(1).text, u"DBSource_MSSQL"_s);
        QCOMPARE(m_dialogs->shown.at(1).directory, u"sa"_s);
        QCOMPARE(Main::Step, 1);
        QCOMPARE(Main::BaseVersion, u"4,5"_s);
        QCOMPARE(m_window->Label8->text(), u"Version : 4,5"_s);
        QCOMPARE(m_window->LSource->text(), QFile::decodeName(m_base));
        QVERIFY(m_window->PSelect->isVisible());
        QVERIFY(m_window->DbSource.Connected());
    }

    void chooseMovePurge()
    {
        m_window->CBLetters->setChecked(true);
        m_window->CBImages->setChecked(true);
        m_window->CBDocs->setChecked(true);
        m_window->CheckBox1->setChecked(true);
        m_window->Edit1->setText(QFile::decodeName(m_backup));
    }

    // Every referenced or ignored file in place, each unreferenced one either
    // in place or in the backup tree (never both), byte for byte; nothing else
    // in the backup tree. Returns the files moved.
    Names checkNothingWronglyDisposed()
    {
        for (const Names &names : {Referenced, Ignored}) {
            for (const QByteArray &name : names) {
                if (ReadTestFile(m_base + name) != ContentOf(name))
                    QTest::qFail(name.constData(), __FILE__, __LINE__);
            }
        }
        Names moved;
        for (const QByteArray &name : Unreferenced) {
            const bool inPlace = PathExists(m_base + name);
            const bool inBackup = PathExists(m_backup + '/' + name);
            if (inPlace == inBackup)
                QTest::qFail(name.constData(), __FILE__, __LINE__);
            const QByteArray where = inPlace ? m_base + name : m_backup + '/' + name;
            if (ReadTestFile(where) != ContentOf(name))
                QTest::qFail(where.constData(), __FILE__, __LINE__);
            if (inBackup)
                moved.append(name);
        }
        // Beside them, only the runs' journals, which list exactly the files moved.
        Names journaled;
        for (const QByteArray &entry : ListTree(m_backup)) {
            if (!entry.contains('/') && entry.contains("_purge_") && entry.endsWith(".csv")) {
                for (const JournalEntry &line : ReadJournal(m_backup + '/' + entry)) {
                    if (line.action == JournalAction::Moved)
                        journaled.append(line.source.mid(m_base.size()));
                }
                continue;
            }
            if (!entry.endsWith('/') && !moved.contains(entry))
                QTest::qFail(entry.constData(), __FILE__, __LINE__);
        }
        std::sort(journaled.begin(), journaled.end());
        Names sortedMoved = moved;
        std::sort(sortedMoved.begin(), sortedMoved.end());
        if (journaled != sortedMoved)
            QTest::qFail("the journals do not list the files moved", __FILE__, __LINE__);
        return moved;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QString error = OdbcStandIn::registerDrivers(m_root.path());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        error = TdsStandIn::configureFreeTds(m_root.path());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        qputenv("OSTRIVANEL_ENGINE_CFG", QFile::encodeName(m_root.filePath(u"engine.cfg"_s)));
        // The deployment's password is not the base's: the login dialog's answer counts.
        qputenv("OSTRIVANEL_MSSQL_PASSWORD", "pas-celui-ci");
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    }

    void init()
    {
        Engine::Stop();
        writeEngineStore({});
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(m_work->isValid());
        m_base = QFile::encodeName(m_work->path()) + "/Cabinet/";
        m_backup = QFile::encodeName(m_work->path()) + "/Sauvegarde";
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_work->path()) + "/state");
        QVERIFY(QDir().mkpath(QFile::decodeName(m_base)));
        Main::Reset();
        m_dialogs = std::make_unique<TestDialogs>();
    }

    void cleanup()
    {
        m_window.reset();
        m_progress.reset();
        m_dialogs.reset();
        m_server.reset();
        m_work.reset();
        Engine::Stop();
    }

    // Selected with the password typed in the login dialog, the version
    // shown; a move purge takes exactly the files that no row names.
    void selectAndMovePurge()
    {
        STEP(startServer());
        STEP(openWindow());
        STEP(selectBase());
        STEP(checkOptionsPage());

        chooseMovePurge();
        m_dialogs->messageAnswers = {mrYes, mrOk, mrNo};
        m_window->BtExecuter->click();

        QCOMPARE(m_dialogs->kinds(), (QStringList{u"Open"_s, u"Login"_s, u"MessageDlg"_s,
                                                  u"MessageDlg"_s, u"MessageDlg"_s}));
        QCOMPARE(m_dialogs->shown.at(2).text, Confirmation);
        QCOMPARE(m_dialogs->shown.at(3).text.section(u"\n\n"_s, 0, 0),
                 u"Le programme a déplacé 5 fichiers de votre base de données vers le dossier "
                 u"\"%1\"."_s.arg(QFile::decodeName(m_backup)));
        QCOMPARE(m_dialogs->shown.at(4).text, CloseQuestion);
        Names moved = checkNothingWronglyDisposed();
        std::sort(moved.begin(), moved.end());
        Names expected = Unreferenced;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(moved, expected);
        QVERIFY(m_window->isEnabled());
        QVERIFY(!m_progress->isVisible());
    }

    // A wrong password: the box says in French that the server refused the
    // user name or the password, then the driver's own words; the base page
    // comes back, and the right password then connects.
    void wrongPasswordIsSaidInFrench()
    {
        STEP(startServer());
        STEP(openWindow());
        m_dialogs->openAnswers.append(QStringList{QFile::decodeName(m_base + "VORTANIX.VER")});
        m_dialogs->loginAnswers.append(std::pair{u"sa"_s, u"mauvais"_s});
        m_window->SbRechercherSource->click();

        QCOMPARE(m_dialogs->kinds(),
                 (QStringList{u"Open"_s, u"Login"_s, u"Beep"_s, u"ShowMessage"_s}));
        const QString text = m_dialogs->shown.last().text;
        const QStringList lines = text.split(u'\n');
        QCOMPARE(lines.first(), u"Erreur : Le serveur de base de données a refusé le nom "
                                u"d'utilisateur ou le mot de passe."_s);
        QVERIFY2(lines.size() >= 2 && lines.at(1).contains(u"Login failed for user 'sa'."_s),
                 qPrintable(text));
        QCOMPARE(text.count(u"refusé"_s), 1);
        QVERIFY(!text.contains(u"mauvais"_s));
        QCOMPARE(Main::Step, 0);
        QCOMPARE(m_window->LSource->text(), NoBaseSelected);
        QVERIFY(!m_window->DbSource.Connected());

        m_dialogs->shown.clear();
        STEP(selectBase());
        STEP(checkOptionsPage());
    }

    // The connection dropped at each request of the run, before any answer
    // or in the middle of the rows: the run ends on the lost connection and
    // no file is disposed of that a row names.
    void connectionDroppedDuringTheRun_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("afterRows");
        // Requests 1 to 3: the session setting, its check and the version query.
        for (int request = 4; request <= 24; ++request) {
            QTest::addRow("request %d", request) << request << -1;
            QTest::addRow("request %d, after a row", request) << request << 1;
        }
    }

    void connectionDroppedDuringTheRun()
    {
        QFETCH(int, request);
        QFETCH(int, afterRows);
        TdsStandIn::Options options;
        options.dropAt = {request};
        options.dropAfterRows = afterRows;
        STEP(startServer(options));
        STEP(openWindow());
        STEP(selectBase());
        STEP(checkOptionsPage());

        chooseMovePurge();
        m_dialogs->messageAnswers = {mrYes, mrOk, mrNo};
        m_window->BtExecuter->click();
        checkNothingWronglyDisposed();
        QVERIFY(m_window->isEnabled());
        QVERIFY(!m_progress->isVisible());
        const TestDialogs::Shown &last = m_dialogs->shown.last();
        if (last.kind == u"Error"_s) {
            QVERIFY2(last.text.startsWith(Lost + u'\n'), qPrintable(last.text));
            QVERIFY(!last.text.contains(u"introuvable"_s));
        } else {
            // The run was over before that request.
            QCOMPARE(last.text, CloseQuestion);
        }
    }

    // The next Execute after a lost connection logs in again and purges.
    void nextExecuteReconnects()
    {
        TdsStandIn::Options options;
        options.dropAt = {4};
        STEP(startServer(options));
        STEP(openWindow());
        STEP(selectBase());
        STEP(checkOptionsPage());
        chooseMovePurge();

        m_dialogs->messageAnswers = {mrYes};
        m_window->BtExecuter->click();
        QCOMPARE(m_dialogs->kinds().last(), u"Error"_s);
        QVERIFY2(m_dialogs->shown.last().text.startsWith(Lost + u'\n'),
                 qPrintable(m_dialogs->shown.last().text));
        QVERIFY(checkNothingWronglyDisposed().isEmpty());
        QVERIFY(m_window->DbSource.ConnectionLost());
        const int loginsBefore = m_server->count(u"logins"_s);

        m_dialogs->shown.clear();
        m_dialogs->messageAnswers = {mrYes, mrOk, mrNo};
        m_dialogs->loginAnswers.append(std::pair{u"sa"_s, Password});
        m_window->BtExecuter->click();
        QCOMPARE(m_dialogs->kinds(),
                 (QStringList{u"MessageDlg"_s, u"Login"_s, u"MessageDlg"_s, u"MessageDlg"_s}));
        QCOMPARE(m_dialogs->shown.at(1).text, u"DBSource_MSSQL"_s);
        QCOMPARE(m_server->count(u"logins"_s), loginsBefore + 1);
        QCOMPARE(checkNothingWronglyDisposed().size(), Unreferenced.size());
        QVERIFY(!m_window->DbSource.ConnectionLost());
        QCOMPARE(Main::Step, 1);
    }

    // When the login again is refused, the user is told to select the base
    // again and finds the base page without a base.
    void failedReconnectionAsksForANewSelection_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("login cancelled") << true;
        QTest::newRow("wrong password") << false;
    }

    void failedReconnectionAsksForANewSelection()
    {
        QFETCH(bool, cancelled);
        TdsStandIn::Options options;
        options.dropAt = {4};
        STEP(startServer(options));
        STEP(openWindow());
        STEP(selectBase());
        STEP(checkOptionsPage());
        chooseMovePurge();
        m_dialogs->messageAnswers = {mrYes};
        m_window->BtExecuter->click();
        QVERIFY(m_window->DbSource.ConnectionLost());

        m_dialogs->shown.clear();
        m_dialogs->messageAnswers = {mrYes, mrOk};
        if (cancelled)
            m_dialogs->loginAnswers.append(std::nullopt);
        else
            m_dialogs->loginAnswers.append(std::pair{u"sa"_s, u"mauvais"_s});
        m_window->BtExecuter->click();
        QCOMPARE(m_dialogs->kinds(), (QStringList{u"MessageDlg"_s, u"Login"_s, u"MessageDlg"_s}));
        const QString text = m_dialogs->shown.last().text;
        QVERIFY2(text.startsWith(u"La connexion à la base de données a été perdue et n'a pas pu "
                                 u"être rétablie. Veuillez sélectionner la base à nouveau.\n"_s),
                 qPrintable(text));
        QVERIFY(!text.contains(u"mauvais"_s));
        QVERIFY(text.contains(cancelled ? u"Impossible de se connecter à la base de données "
                                          u"'DBSource_MSSQL'"_s
                                        : u"Login failed for user 'sa'."_s));
        QCOMPARE(Main::Step, 0);
        QCOMPARE(m_window->LSource->text(), NoBaseSelected);
        QVERIFY(m_window->PMain->isVisible());
        QVERIFY(m_window->SbRechercherSource->isVisible());
        QVERIFY(!m_window->DbSource.Connected());
        QVERIFY(checkNothingWronglyDisposed().isEmpty());

        // A new selection brings the options page back.
        m_dialogs->shown.clear();
        STEP(selectBase());
        QCOMPARE(Main::Step, 1);
        QVERIFY(m_window->DbSource.Connected());
    }

    // A server that stops answering during the run: the run ends on the
    // engine store's timeout and nothing is disposed of.
    void stalledServerEndsTheRun()
    {
        writeEngineStore("QUERY TIMEOUT=1\n");
        TdsStandIn::Options options;
        for (int request = 4; request <= 200; ++request)
            options.stallAt.append(request);
        STEP(startServer(options));
        STEP(openWindow());
        STEP(selectBase());
        STEP(checkOptionsPage());
        chooseMovePurge();
        m_dialogs->messageAnswers = {mrYes};
        m_window->BtExecuter->click();
        QCOMPARE(m_dialogs->kinds().last(), u"Error"_s);
        const QString text = m_dialogs->shown.last().text;
        QVERIFY2(text.startsWith(u"Le serveur de base de données n'a pas répondu en 1 s.\n"_s),
                 qPrintable(text));
        QVERIFY(checkNothingWronglyDisposed().isEmpty());
        QVERIFY(m_window->isEnabled());
    }
};

QTEST_MAIN(TestSqlServerWindow)
#include "tst_SqlServerWindow.moc"
