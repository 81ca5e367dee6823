/*
 * Centres a form on its screen when the program shows it, then runs its show handler through
 * RunHandler; spontaneous show events change nothing.
 */
#include "app/WindowPlacement.h"

#include "app/Application.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>

void CentreOnScreen(QWidget &window)
{
    QScreen *screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->geometry();
    const QRect frame = window.frameGeometry();
    const QSize frameExtra = frame.size() - window.size();
    // move() places the frame's corner, so borders count: 800 wide plus 16 of frame on a 1920
    // screen starting at 0 gives x = 552.
    const int x = available.left() + (available.width() - window.width() - frameExtra.width()) / 2;
    const int y =
        available.top() + (available.height() - window.height() - frameExtra.height()) / 2;
    window.move(x, y);
}

void ShowForm(QWidget &window, QShowEvent *event, const std::function<void()> &formShow)
{
    if (event->spontaneous())
        return;
    CentreOnScreen(window);
    RunHandler(formShow);
}
