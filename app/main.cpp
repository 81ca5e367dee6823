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

// A connection to the X server that DISPLAY names, made before Qt makes its
// own. Qt gives up with an abort, in English, where none answers (a stale
// "ssh -X", a stopped Xvfb). It stays open until Qt is connected: an X server
// whose last client leaves resets, and refuses whoever connects meanwhile.
class DisplayProbe {
public:
    DisplayProbe()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") ||
            !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return;
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if (!platform.isEmpty() && !platform.startsWith("xcb"))
            return;
        m_connection = xcb_connect(nullptr, nullptr);
    }
    ~DisplayProbe() { release(); }
    DisplayProbe(const DisplayProbe &) = delete;
    DisplayProbe &operator=(const DisplayProbe &) = delete;

    // Only X is probed, and only when nothing else was asked for.
    bool unreachable() const
    {
        return m_connection != nullptr && xcb_connection_has_error(m_connection) != 0;
    }

    void release()
    {
        if (m_connection != nullptr)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
    }

private:
    xcb_connection_t *m_connection = nullptr;
};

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

    DisplayProbe display;
    if (display.unreachable()) {
        std::fprintf(stderr,
                     "ostrivanel-purge: l'affichage graphique «\u00A0%s\u00A0» ne répond pas "
                     "(DISPLAY)\u00A0; pour la ligne de commande, voir «\u00A0ostrivanel-purge "
                     "--help\u00A0».\n",
                     qgetenv("DISPLAY").constData());
        return 2;
    }

    Application application(argc, argv);
    display.release();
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
