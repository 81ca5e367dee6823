#pragma once

#include <QColor>
#include <QPalette>
#include <cmath>

// A dark palette of the kind a desktop's dark colour scheme gives (close to
// KDE's Breeze Dark): light text on dark grounds.
inline QPalette DarkPalette()
{
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, const char *active,
                                const char *disabled = nullptr) {
        palette.setColor(QPalette::Active, role, QColor::fromString(active));
        palette.setColor(QPalette::Inactive, role, QColor::fromString(active));
        palette.setColor(QPalette::Disabled, role,
                         QColor::fromString(disabled ? disabled : active));
    };
    set(QPalette::Window, "#202326");
    set(QPalette::WindowText, "#fcfcfc", "#6e7175");
    set(QPalette::Base, "#141618", "#17191b");
    set(QPalette::AlternateBase, "#1d1f22");
    set(QPalette::Text, "#fcfcfc", "#6e7175");
    set(QPalette::PlaceholderText, "#a1a9b1");
    set(QPalette::Button, "#292c30");
    set(QPalette::ButtonText, "#fcfcfc", "#6e7175");
    set(QPalette::BrightText, "#ffffff");
    set(QPalette::Light, "#404448");
    set(QPalette::Midlight, "#33373b");
    set(QPalette::Mid, "#202326");
    set(QPalette::Dark, "#0f1012");
    set(QPalette::Shadow, "#070708");
    set(QPalette::Highlight, "#3daee9", "#2a2e32");
    set(QPalette::HighlightedText, "#fcfcfc", "#6e7175");
    set(QPalette::ToolTipBase, "#292c30");
    set(QPalette::ToolTipText, "#fcfcfc");
    set(QPalette::Link, "#1d99f3");
    set(QPalette::LinkVisited, "#9b59b6");
    return palette;
}

// The contrast ratio of two colours as the web's accessibility guidelines
// define it: 1 for equal colours, 21 for black on white; 4.5 reads as body text.
inline double ContrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &colour) {
        const auto linear = [](double channel) {
            return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}
