#pragma once

class QWidget;

// Moves a window so that its frame is centred on the screen it is on.
void CentreOnScreen(QWidget &window);
