#pragma once

#include "app/DialogsLoginHandler.h"
#include "app/OpenDialog.h"
#include "db/BaseSetup.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/Table.h"
#include "purge/PurgeOptions.h"
#include "ui_Main.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

// The wizard's state, kept beside the window for the whole run of the program.
namespace Main {
// The current page: 0 the base page, 1 the options page.
inline int Step = 0;
// The step of the last page.
inline int LastStep = 1;
// 0 for an SQL Server base, 1 for a Paradox base.
inline int DatabaseKind = 0;
// The name under which the connection to the selected base was configured.
inline QString BaseDatabaseName;
// The version of the selected base, as the options page shows it.
inline QString BaseVersion;

// Puts every value back as at start-up (tests start each case from there).
inline void Reset()
{
    Step = 0;
    LastStep = 1;
    DatabaseKind = 0;
    BaseDatabaseName.clear();
    BaseVersion.clear();
}
} // namespace Main

// LSource's caption while no base is selected.
inline const QString NoBaseSelected = QStringLiteral("Sélectionner la base");

// The folder in which the open dialog of the base search starts: ~/Ostrivanel.
QString DefaultBaseSearchFolder();

// Sets the caption of a label sized to its text, which then takes the caption's size.
void SetLabelCaption(QLabel *label, const QString &text);

// The wizard's main window. Its controls are the fields of Ui::TFMain, under
// their designer names; the database components sit beside them.
class TFMain : public QWidget, public Ui::TFMain {
public:
    // programFolder: the folder of the program file, ending with the separator.
    explicit TFMain(const QByteArray &programFolder, QWidget *parent = nullptr);
    ~TFMain() override;

    // Handlers. Performing a click means calling the handler itself, which runs
    // even while its button is disabled.
    void BtFermerClick();
    void FormCreate();
    void Button1Click();
    // The page display: shows the page of the current Step and enables Next and Execute.
    void FormShow();
    void Button2Click();
    void CheckBox1Click();
    // The base search: picks a marker file, connects its base and shows the options page.
    void SbRechercherSourceClick();

    // Configures database for the base in baseFolder (ending with the
    // separator); sets Main::DatabaseKind and, on success, Main::BaseDatabaseName.
    // False on any failure, silently.
    bool OpenBase(const QByteArray &baseFolder, Database &database);
    // The purge run of the options page.
    void BtExecuterClick();
    // The dry run of the options page, shown in its own dialog.
    void BtApercuClick();
    // "Restaurer une purge…": the journals found and their restore.
    void BtRestaurerClick();
    // The same dialog, showing journal first when one is given.
    void openRestore(const QByteArray &journal);

    const QByteArray &ProgramFolder() const { return m_programFolder; }

    // The purge's choices as the options page shows them now; a run takes
    // them once, when it starts.
    PurgeOptions purgeOptions() const;
    // Files changed less than this many seconds ago stay (0: none for their age).
    qint64 minAgeSeconds() const;

    TOpenDialog OpenDialog1;
    Database DbSource;
    Table Table1;
    Query Query1;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The button that Enter presses on the current page, if any.
    QPushButton *defaultButton() const;
    void applyDesignLook();
    // The recent-files option is kept from one session to the next.
    void loadKeptOptions();
    void keepOptions() const;
    void keepBandsWhileDisabled();
    void connectHandlers();
    void showPageTitle(bool basePage);
    // A failed selection: the base page without a base.
    void resetBaseSelection();
    // Opens the connection again, once, when the link to the server was lost
    // since the last run (the login dialog asks again where the base needs
    // one). False, after telling the user and going back to the base page,
    // when it cannot be opened.
    bool reconnectIfLost();

    QByteArray m_programFolder;
    DialogsLoginHandler m_loginHandler;
    // Keeps its state in Main::DatabaseKind and Main::BaseDatabaseName.
    BaseSetup m_baseSetup;
};
