#include "app/DesignFont.h"

QFont DesignFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStretch(pixelSize <= 11 ? 82 : 88);
    return font;
}
