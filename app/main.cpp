#include "app/Main.h"

#include "app/Application.h"
#include "app/FProgress.h"
#include "app/RealDialogs.h"
#include "app/cli/CommandMain.h"
#include "app/cli/StopSignals.h"
#include "common/Common.h"

#include <QFile>
#include <cstdio>

namespace {

// Qt gives up with an abort when it finds no display; the window needs one
// unless a platform is named outright (offscreen, vnc…).
bool NoDisplayAtAll()
{
    return qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything else, and before any thread exists so that every thread
    // inherits the mask: a stop in the first moments is not a silent death.
    InstallStopSignals();

    // With arguments the program is a command for the terminal: no window.
    if (argc > 1)
        return RunCommandLine(argc, argv);

    if (NoDisplayAtAll()) {
        std::fputs("ostrivanel-purge: aucun affichage graphique n'est disponible (ni DISPLAY ni "
                   "WAYLAND_DISPLAY)\u00A0; pour la ligne de commande, voir "
                   "«\u00A0ostrivanel-purge --help\u00A0».\n",
                   stderr);
        return 2;
    }

    Application application(argc, argv);
    RealDialogs dialogs;
    Dialogs::setInstance(&dialogs);

    const QByteArray programFolder =
        AddBackslash(QFile::encodeName(QCoreApplication::applicationDirPath()));
    // The main window is created first; the progress dialog waits hidden,
    // above the main window whenever it shows.
    TFMain mainWindow(programFolder);
    TProgressDlg progressDialog(&mainWindow);

    mainWindow.show();
    return application.exec();
}
