#include "app/Application.h"

#include "app/Dialogs.h"
#include "common/Exception.h"

#include <QLibraryInfo>
#include <QLocale>

void RunHandler(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (...) {
        ShowCurrentError();
    }
}

void ShowCurrentError()
{
    Dialogs::instance().showException(CurrentErrorText(QString()));
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    // Lets the desktop match the window to its desktop entry and icon.
    setDesktopFileName(QStringLiteral("io.github.ostrivanel.Purge"));
    // The interface is French whatever the desktop's language, Qt's own
    // dialogs and context menus included.
    if (m_qtTranslator.load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"),
                            QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&m_qtTranslator);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentError();
    }
    return false;
}
