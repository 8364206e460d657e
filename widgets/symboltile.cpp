#include "widgets/symboltile.h"

#include "widgets/symbols.h"

#include <QLinearGradient>
#include <QPainter>

SymbolTile::SymbolTile(Symbol symbol, NamedColor color, int size, QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(color)
{
    setFixedSize(size, size);
}

void SymbolTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(rect());
    const QColor base = Colors::of(color_, this);
    QLinearGradient gradient(square.topLeft(), square.bottomLeft());
    gradient.setColorAt(0, base.lighter(118));
    gradient.setColorAt(1, base.darker(108));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    const qreal radius = square.width() * 0.225;
    p.drawRoundedRect(square, radius, radius);
    p.setPen(Qt::white);
    p.setFont(Symbols::font(qRound(square.height() * 0.55)));
    p.drawText(square, Qt::AlignCenter, Symbols::glyph(symbol_));
}
