/*
 * Paints a symbol on a rounded gradient square and works out the colours afresh at each paint, so
 * they follow the palette without being stored. colours() moves the named colour away from the
 * background step by step until it contrasts enough, then picks the symbol's colour against the
 * result.
 */
#include "widgets/symboltile.h"

#include "widgets/symbols.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <iterator>

SymbolTile::SymbolTile(Symbol symbol, NamedColor color, int size, QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(color)
{
    setFixedSize(size, size);
}

namespace {

constexpr double least = 3.2; // 3:1 for a graphic, with room for the antialiased edges

// Blends by the top colour's alpha and returns an opaque colour; the bottom one counts as opaque.
// White at 0.25 over black gives a grey of 0.25.
QColor over(const QColor& top, const QColor& bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

} // namespace

SymbolTile::Colours SymbolTile::colours() const
{
    const bool dark = Colors::isDark(this);
    // What the tile stands on: the window, or a card's faint fill over it.
    const QColor window = palette().color(QPalette::Window);
    const QColor grounds[] = {window, over(Colors::tinted(NamedColor::quaternaryFill, 0.5, this), window)};
    const auto standsOut = [&](const QColor& c) {
        return std::all_of(std::begin(grounds), std::end(grounds),
                           [&](const QColor& g) { return Colors::contrast(c, g) >= least; });
    };
    QColor base = Colors::of(color_, this);
    base.setAlphaF(1.0);
    Colours c;
    // Each step changes the brightness by a factor of 1.06, so 240 darkens to about 226. The limit
    // ends the search for a colour that never passes, and the last pair tried is used.
    for (int i = 0; i < 40; ++i) {
        c.top = base.lighter(118);
        c.bottom = base.darker(108);
        // The stop nearest the ground in lightness is the one to check.
        if (standsOut(dark ? c.bottom : c.top))
            break;
        base = dark ? base.lighter(106) : base.darker(106);
    }
    const QColor white(Qt::white);
    // The top is the lighter end, so white that reads there reads at the bottom too.
    c.glyph = Colors::contrast(white, c.top) >= least ? white : QColor(0x1D, 0x1D, 0x1F);
    return c;
}

void SymbolTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(rect());
    const Colours c = colours();
    QLinearGradient gradient(square.topLeft(), square.bottomLeft());
    gradient.setColorAt(0, c.top);
    gradient.setColorAt(1, c.bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    // A tile of 40 gets a radius of 9 and, below, a glyph of 22 pixels.
    const qreal radius = square.width() * 0.225;
    p.drawRoundedRect(square, radius, radius);
    p.setPen(c.glyph);
    p.setFont(Symbols::font(qRound(square.height() * 0.55)));
    p.drawText(square, Qt::AlignCenter, Symbols::glyph(symbol_));
}
