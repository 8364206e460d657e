#include "widgets/card.h"

#include "widgets/colors.h"

#include <QPainter>
#include <QPainterPath>

Card::Card(QWidget* parent, int radius) : QFrame(parent), radius_(radius) {}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Colors::tinted(NamedColor::quaternaryFill, 0.5, this));
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
}
