#include "widgets/card.h"

#include "widgets/colors.h"

#include <QPainter>
#include <QPainterPath>

Card::Card(QWidget* parent, int radius, NamedColor fill) : QFrame(parent), radius_(radius), fill_(fill) {}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Colors::tinted(fill_, 0.5, this));
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
}
