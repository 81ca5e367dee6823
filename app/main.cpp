#include "app/Main.h"

#include "app/Application.h"
#include "app/FProgress.h"
#include "app/RealDialogs.h"
#include "common/Common.h"
#include "db/paradox/ParadoxTableDump.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Administrators' command: no window.
    if (argc > 1 && std::strcmp(argv[1], "dump-table") == 0) {
        QCoreApplication core(argc, argv);
        return RunDumpTableCommand(QCoreApplication::arguments().mid(2), stdout, stderr);
    }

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
