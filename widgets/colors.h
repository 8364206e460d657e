#pragma once

#include <QColor>

class QWidget;

// The named colours of the interface, each with a light and a dark value. Screens name a colour;
// which of the two applies follows the palette of the widget that paints it, so a content area
// forced dark (KORVALO_APPEARANCE) gets the dark values inside a light application.
enum class NamedColor {
    blue,
    teal,
    indigo,
    purple,
    pink,
    orange,
    mint,
    cyan,
    brown,
    green,
    red,
    gray,
    white,
    // Text colours: the primary, secondary (dimmed) and tertiary (faint) label colours.
    primary,
    secondary,
    tertiary,
    // The faintest fill, behind cards and summary boxes (used at half opacity).
    quaternaryFill,
    // The accent colour of controls and symbols.
    accent,
};

namespace Colors {

// The colour in a light or a dark appearance.
QColor value(NamedColor color, bool dark);
// The colour as `widget` shows it (dark when its window colour is dark).
QColor of(NamedColor color, const QWidget* widget);
// The colour at an opacity (0..1), for tinted backgrounds.
QColor tinted(NamedColor color, double opacity, const QWidget* widget);
// Whether the widget's palette is a dark one.
bool isDark(const QWidget* widget);

} // namespace Colors
