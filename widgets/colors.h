#pragma once

#include "core/dates.h"
#include "engine/records/people.h"

#include <QColor>

#include <optional>

class QWidget;

// The named colours of the interface, each with a light and a dark value. Screens name a colour;
// which of the two applies follows the palette of the widget that paints it. Every colour a text
// is drawn in reads at 4.5:1 or more on every background it stands on (window, list, card, the
// selected and the alternate row, a chip's own tint) in its appearance.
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
    // The quaternary label colour: too faint for text; at half opacity, the box behind the list
    // of a sheet.
    quaternary,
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
// The contrast ratio of two opaque colours as accessibility guidelines define it (1 to 21).
double contrast(const QColor& a, const QColor& b);
// A tone as the fill behind white text (prominent buttons, the selected row of a list, initials):
// the tone itself, deepened until the white text reads at 4.5:1.
QColor underWhiteText(const QColor& tone);
// Whether the widget's palette is a dark one.
bool isDark(const QWidget* widget);

// The colour of a last-contact date: secondary for no date, primary under 180 days, orange up to
// 729 days, red from 730.
NamedColor recency(std::optional<Date> date, Date now);
// The colour of a channel: calls blue, WhatsApp green, Messages indigo, Telegram cyan.
NamedColor channel(Channel channel);

} // namespace Colors
