#pragma once

#include <QApplication>
#include <QTranslator>
#include <exception>
#include <functional>

// Shows an error that no handler caught in the default error box.
void ShowUncaughtError(const std::exception &error);

// Runs an event handler; an error escaping it ends the handler and is shown in
// the default error box, and the program goes on.
void RunHandler(const std::function<void()> &handler);

// The application object: an error escaping the handling of any event is
// shown in the default error box instead of ending the program.
class Application : public QApplication {
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    QTranslator m_qtTranslator;
};
