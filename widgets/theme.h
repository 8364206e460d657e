#pragma once

#include "widgets/colors.h"

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The look of the application: Fusion with our own light and dark palettes, the appearance the
// user chose ("appAppearance"), the desktop's colour scheme for "follow the system", the override
// of KORVALO_APPEARANCE, and the text sizes of the screens.
namespace Theme {

enum class Scheme { light, dark };

QPalette palette(Scheme scheme);

// The scheme the application shows for a stored appearance text: exactly "light" or "dark" force
// it; any other text (empty, "system", "Dark") follows the system.
Scheme schemeFor(const QString& appearance, Scheme system);
// The scheme KORVALO_APPEARANCE forces on the whole application: exactly "dark" or "light", else none.
std::optional<Scheme> contentScheme(const std::optional<QString>& environment);
// The same, read from the process environment.
std::optional<Scheme> contentScheme();

// The desktop's colour-scheme setting as last heard from the freedesktop settings portal, light
// until it has answered; never waits on the bus.
Scheme systemScheme();
// The portal's Read of the colour scheme, a blocking bus call of up to 300 ms; none when there is
// no answer.
std::optional<Scheme> readPortal();
// Reads the desktop's scheme off the main thread (with `read`, the portal's by default) and, unless
// the portal signalled a change meanwhile, applies the stored appearance again with the answer.
void askSystemScheme(std::function<std::optional<Scheme>()> read = readPortal);

// The scheme shown for a stored appearance text: KORVALO_APPEARANCE when it is set, else the
// stored choice, else the system's.
Scheme shownScheme(const QString& appearance);
// Applies an appearance text to the whole application now: one palette for every window, menu,
// sheet and dialog, whichever of the variable, the setting or the system decided it. The settings
// screen stores "appAppearance" and calls this with the new value.
void apply(const QString& appearance);
// Installs Fusion and the stored appearance, asks the desktop's scheme (see askSystemScheme), and
// from then on follows the desktop's colour-scheme
// changes while the stored appearance says to follow the system. Call once, after QApplication.
void install();

// The text styles of the screens, sizes in logical pixels.
enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption };
QFont font(TextStyle style);
QFont font(TextStyle style, QFont::Weight weight);
// The system's fixed-width font at the size of a text style: keys, codes and commands to copy.
QFont fixedFont(TextStyle style);
// How far the marks over capitals (Ö, İ, Ş's neighbours Ğ and Ü, a circumflex) reach above the
// font's ascent, in pixels, 0 where the ascent covers them: a line only as high as the font cuts
// them off by this much at its top ("Özgür" reading "Ozgür"). Many fonts at small sizes round
// their ascent below these marks.
int marksAboveAscent(const QFont& font);

// Paints a widget's text (or another role) in a named colour that follows the widget's palette
// when the appearance changes.
void setTone(QWidget* widget, NamedColor color, QPalette::ColorRole role = QPalette::WindowText);

} // namespace Theme
