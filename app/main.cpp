#include "app/Main.h"

#include "app/Application.h"
#include "app/FProgress.h"
#include "app/RealDialogs.h"
#include "app/cli/CommandMain.h"
#include "app/cli/StopSignals.h"
#include "common/Common.h"

#include <QFile>
#include <cstdio>
#include <xcb/xcb.h>

namespace {

// Qt gives up with an abort when it finds no display; the window needs one
// unless a platform is named outright (offscreen, vnc…).
bool NoDisplayAtAll()
{
    return qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// DISPLAY names an X server that does not answer (a stale "ssh -X", a
// stopped Xvfb): Qt would abort in English. Only X is probed, and only when
// nothing else was asked for.
bool DisplayUnreachable()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return false;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    return failed;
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

    if (DisplayUnreachable()) {
        std::fprintf(stderr,
                     "ostrivanel-purge: l'affichage graphique «\u00A0%s\u00A0» ne répond pas "
                     "(DISPLAY)\u00A0; pour la ligne de commande, voir «\u00A0ostrivanel-purge "
                     "--help\u00A0».\n",
                     qgetenv("DISPLAY").constData());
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
