// Shows the wizard's windows in one state and one palette on a real display,
// for screenshots: prints "prêt" once they are painted, then waits to be ended.
// Usage: app_window_shots <light|dark> <base|path|options|progress|stop|login-error>
#include "Palettes.h"
#include "app/Application.h"
#include "app/FProgress.h"
#include "app/Main.h"
#include "app/RealDialogs.h"
#include "db/BaseConnect.h"

#include <QFile>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString LongPath =
    u"/srv/partage/Cabinet médical de la rue des Acacias/Base principale 2024/"_s;

void SayReady()
{
    std::fputs("prêt\n", stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fputs("usage: app_window_shots <light|dark> <base|path|options|progress|stop|"
                   "login-error>\n",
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

    QTemporaryDir programDir;
    TFMain window(QFile::encodeName(programDir.path()) + '/');
    auto *progress = new TProgressDlg(&window);
    window.show();

    if (state == u"path"_s) {
        SetLabelCaption(window.LSource, LongPath);
        window.Label3->setText(u"Connexion à la base de données..."_s);
    } else if (state != u"base"_s && state != u"login-error"_s) {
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
        for (int i = 0; i < 84; ++i)
            progress->stepProgress();
        window.setEnabled(false);
        progress->show();
    }

    QTimer::singleShot(1000, &SayReady);
    if (state == u"stop"_s)
        QTimer::singleShot(300, progress, [progress] { progress->BtAnnulerClick(); });
    if (state == u"login-error"_s) {
        QTimer::singleShot(300, &window, [] {
            MessageBeep();
            ShowMessage(u"Erreur : "_s +
                        ConnectErrorText(u"[FreeTDS][SQL Server]Login failed for user 'sa'."_s));
        });
    }
    return application.exec();
}
