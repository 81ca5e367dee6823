#include "app/Application.h"

#include "app/Dialogs.h"
#include "common/Exception.h"

#include <QLibraryInfo>
#include <QLocale>

void ShowUncaughtError(const std::exception &error)
{
    Dialogs::instance().showException(ErrorMessage(error));
}

void RunHandler(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        ShowUncaughtError(error);
    }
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
    } catch (const std::exception &error) {
        ShowUncaughtError(error);
    }
    return false;
}
