#pragma once

#include <QFont>

// The windows' sans-serif font at a character height in pixels (11, 13 or 16).
// It is narrowed so that the captions keep the widths the layout gives them.
QFont DesignFont(int pixelSize, bool bold = false);
