#pragma once

#include <QApplication>
#include <QTranslator>
#include <exception>
#include <functional>

// Shows the error being handled (inside a catch block) in the default error
// box: our own error's message; any other in French, never a C++ type name.
void ShowCurrentError();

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
