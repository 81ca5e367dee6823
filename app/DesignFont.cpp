#include "app/DesignFont.h"

QFont DesignFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    // Narrowed to the widths of the layout. Without horizontal hinting the
    // narrowing scales evenly, whether or not a condensed face is installed.
    font.setHintingPreference(QFont::PreferVerticalHinting);
    font.setStretch(pixelSize <= 11 ? 80 : pixelSize <= 13 ? 85 : 84);
    return font;
}
