#pragma once

#include <functional>

class QShowEvent;
class QWidget;

// Moves a window so that its frame is centred on the screen it is on.
void CentreOnScreen(QWidget &window);

// What a form does when the program shows it (not when the window system
// shows it again): centred on the screen, then its FormShow handler, whose
// errors go to the default error box.
void ShowForm(QWidget &window, QShowEvent *event, const std::function<void()> &formShow);
