#pragma once

#include "engine/records/symbol.h"
#include "widgets/colors.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QAbstractButton;
class QAction;
class QWidget;

// The interface's symbols drawn: one table maps each Symbol to a glyph of the Material Icons font
// (Debian's fonts-material-design-icons-iconfont), drawn and tinted like text.
namespace Symbols {

// The font's family name.
inline const QString family = QStringLiteral("Material Icons");

// The glyph of a symbol, as a one-character text.
QString glyph(Symbol symbol);

// Makes the font available when fontconfig does not know it (it is then read from the
// package's file). False when it cannot be found at all; symbols then draw as boxes.
bool ensureFont();
// The symbol font at a size in logical pixels.
QFont font(int pixelSize);

// The symbol drawn in a colour, `size` logical pixels square, at the device pixel ratio.
QPixmap pixmap(Symbol symbol, const QColor& color, int size, qreal devicePixelRatio = 1.0);
// An icon of the symbol in one colour (normal and disabled states), for buttons, menus and rows.
QIcon icon(Symbol symbol, const QColor& color, int size = 16);

// Shows a symbol on a button in a named colour of the button's own appearance, tinted again
// whenever its palette changes. Every symbol a control shows goes through here or is painted
// with the widget's palette at paint time: an icon tinted once keeps the appearance that was
// current when it was made, which a later change of the application's appearance leaves behind.
void setIcon(QAbstractButton* button, Symbol symbol, NamedColor color, int size = 16);
// The same for an action, in the appearance of the widget that shows it (a tool bar, a field).
void setIcon(QAction* action, QWidget* shownIn, Symbol symbol, NamedColor color, int size = 16);

} // namespace Symbols
