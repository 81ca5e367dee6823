// Shows the wizard's windows in one state and one palette on a real display,
// for screenshots: prints "prêt" once they are painted, then waits to be ended.
// Usage: app_window_shots <light|dark>
//          <base|path|options|progress|stop|login-error|preview|restore>
// "preview" and "restore" work on the demo base, written in a temporary folder.
#include "Palettes.h"
#include "app/Application.h"
#include "app/FProgress.h"
#include "app/FileListModel.h"
#include "app/Main.h"
#include "app/PreviewDialog.h"
#include "app/RealDialogs.h"
#include "db/BaseConnect.h"
#include "db/BaseSetup.h"
#include "db/Session.h"
#include "fixtures/DemoBase.h"
#include "purge/MassDisposalBrake.h"
#include "purge/PurgeQuestions.h"
#include "purge/PurgeRun.h"

#include <QFile>
#include <QSortFilterProxyModel>
#include <QStyleFactory>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The path, options, progress and stop states show this text without opening anything there;
// preview and restore overwrite it with the demo base's path.
const QString LongPath =
    u"/srv/partage/Cabinet médical de la rue des Acacias/Base principale 2024/"_s;

// Lets PurgeRun go through the restore state's purge without stopping at a question: each of the
// three it may ask gets yes.
class YesQuestions : public PurgeQuestions {
public:
    bool confirmMassDisposal(const MassDisposal &) override { return true; }
    bool proceedDespiteBaseInUse(const QList<QByteArray> &) override { return true; }
    bool confirmRun(const PurgeOptions &) override { return true; }
};

void SayReady()
{
    // When standard output is a pipe it is fully buffered, and this program keeps running
    // afterwards, so without the flush a waiting script would not see the word.
    std::fputs("prêt\n", stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fputs("usage: app_window_shots <light|dark> <base|path|options|progress|stop|"
                   "login-error|preview|restore>\n",
                   stderr);
        return 2;
    }
    const QString palette = QString::fromLocal8Bit(argv[1]);
    const QString state = QString::fromLocal8Bit(argv[2]);

    Application application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    if (palette == u"dark"_s)
        QApplication::setPalette(DarkPalette());
    RealDialogs dialogs;
    Dialogs::setInstance(&dialogs);

    // Declared before the window, so it is destroyed after it. QTemporaryDir gives its path
    // without a final slash, hence the one added.
    QTemporaryDir programDir;
    TFMain window(QFile::encodeName(programDir.path()) + '/');
    // The window owns the dialog, so nothing here deletes it.
    auto *progress = new TProgressDlg(&window);
    window.show();

    if (state == u"path"_s) {
        SetLabelCaption(window.LSource, LongPath);
        window.Label3->setText(u"Connexion à la base de données..."_s);
    } else if (state != u"base"_s && state != u"login-error"_s) {
        // Preview and restore pass through here too, then set the label, version and boxes again
        // once the demo base is open.
        window.LSource->setText(LongPath);
        Main::BaseVersion = u"4,5"_s;
        window.Button1Click();
        window.CBLetters->setChecked(true);
        window.CBImages->setChecked(true);
        window.CheckBox1->setChecked(true);
    }
    if (state == u"progress"_s || state == u"stop"_s) {
        progress->setStatusText(u"Suppression des courriers. Veuillez patienter... "_s);
        progress->resetGauge();
        progress->raiseMaximum(200);
        // 84 steps against a maximum of 200 leave the gauge at 42 %.
        for (int i = 0; i < 84; ++i)
            progress->stepProgress();
        // show() returns at once, so the window is disabled by hand to look as it does while work
        // is under way.
        window.setEnabled(false);
        progress->show();
    }

    // Lives until main returns, so the demo base's files stay on disk for as long as the windows
    // are shown.
    QTemporaryDir baseDir;
    const bool onDemoBase = state == u"preview"_s || state == u"restore"_s;
    if (onDemoBase) {
        // The journals stay in the temporary folder.
        qputenv("XDG_STATE_HOME", QFile::encodeName(baseDir.path()) + "/state");
        // OpenBase takes the path with its final slash, while chopped(1) drops it for
        // WriteDemoBase and the label: "/tmp/x/Demo/" becomes "/tmp/x/Demo".
        const QByteArray base = QFile::encodeName(baseDir.path()) + "/Demo/";
        if (!WriteDemoBase(base.chopped(1)).isEmpty())
            return 1;
        BaseSetup setup(Session::Default(), QFile::encodeName(programDir.path()) + '/');
        if (!setup.OpenBase(base, window.DbSource))
            return 1;
        // The order counts: OpenBase sets up DbSource before it is connected, and the table and
        // query then take the database name from setup, which ends with this block.
        window.DbSource.setConnected(true);
        window.Table1.setDatabaseName(setup.BaseDatabaseName());
        window.Query1.setDatabaseName(setup.BaseDatabaseName());
        window.LSource->setText(QFile::decodeName(base.chopped(1)));
        Main::BaseVersion = u"4,5"_s;
        // Step is set before FormShow is called, here with 1 for a chosen base and after the purge
        // with 0 for the start.
        Main::Step = 1;
        window.FormShow();
        window.CBLetters->setChecked(true);
        window.CBImages->setChecked(true);
        window.CBDocs->setChecked(true);
        window.CheckBox1->setChecked(state == u"restore"_s);
        // The folder lies under baseDir, so whatever is written there is removed with the demo
        // base.
        window.Edit1->setText(baseDir.path() + u"/Sauvegarde"_s);
    }
    if (state == u"preview"_s) {
        // Runs once the event loop has started. The dialog is looked up after the click returns,
        // so it must still be open as a child of the window; if none is found, nothing is selected
        // or moved. Row 1 is the second in sorted order.
        QTimer::singleShot(200, &window, [&window] {
            window.BtApercuClick();
            if (auto *dialog = window.findChild<PreviewDialog *>()) {
                dialog->FileView->setCurrentIndex(dialog->sortedFileList()->index(1, 0));
                dialog->move(20, 20);
            }
        });
    }
    if (state == u"restore"_s) {
        PurgeRequest request;
        // The options come from the boxes ticked above, so the purge works on what the window
        // shows. It runs to its end here, before the event loop starts, and leaves something to
        // restore.
        request.options = window.purgeOptions();
        YesQuestions questions;
        const PurgeOutcome outcome =
            PurgeRun(request, window.Table1, window.Query1, *progress, questions).run();
        // Nothing in main catches the exception, so a failed purge ends the program before it can
        // say it is ready.
        if (outcome.end == PurgeEnd::Failed)
            std::rethrow_exception(outcome.failure);
        Main::Step = 0;
        window.FormShow();
        QTimer::singleShot(200, &window, [&window] {
            window.BtRestaurerClick();
            if (auto *dialog = window.findChild<QDialog *>(u"RestoreDialog"_s))
                dialog->move(20, 20);
        });
    }

    // Both delays are longer than the 200 or 300 ms after which the dialogs open. If one of those
    // is modal, its own event loop still serves this timer.
    QTimer::singleShot(onDemoBase ? 2500 : 1000, &SayReady);
    if (state == u"stop"_s)
        QTimer::singleShot(300, progress, [progress] { progress->BtAnnulerClick(); });
    if (state == u"login-error"_s) {
        QTimer::singleShot(300, &window, [] {
            MessageBeep();
            // No connection is tried: a sample driver message goes through ConnectErrorText, and
            // the result is shown after the prefix.
            ShowMessage(u"Erreur : "_s +
                        ConnectErrorText(u"[FreeTDS][SQL Server]Login failed for user 'sa'."_s));
        });
    }
    return application.exec();
}
