#include "app/Main.h"

#include "app/Application.h"
#include "app/FProgress.h"
#include "app/RealDialogs.h"
#include "app/cli/CommandMain.h"
#include "common/Common.h"

#include <QFile>

int main(int argc, char *argv[])
{
    // With arguments the program is a command for the terminal: no window.
    if (argc > 1)
        return RunCommandLine(argc, argv);

    Application application(argc, argv);
    RealDialogs dialogs;
    Dialogs::setInstance(&dialogs);

    const QByteArray programFolder =
        AddBackslash(QFile::encodeName(QCoreApplication::applicationDirPath()));
    // The main window is created first; the progress dialog waits hidden.
    TFMain mainWindow(programFolder);
    TProgressDlg progressDialog;

    mainWindow.show();
    return application.exec();
}
