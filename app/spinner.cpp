/*
 * Draws a faint ring with a stronger arc over it. The timer runs from show to hide, each tick
 * advancing the angle and asking for a repaint.
 */
#include "app/spinner.h"

#include "app/colors.h"

#include <QPainter>
#include <QTimerEvent>

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent)
{
    setFixedSize(size, size);
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax(2.0, width() / 10.0);
    // The inset keeps the stroke, which is centred on the outline, inside the widget.
    const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    p.setPen(QPen(Colors::tinted(NamedColor::secondary, 0.35, this), pen));
    p.drawEllipse(r);
    p.setPen(QPen(Colors::of(NamedColor::secondary, this), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts in sixteenths of a degree, counter-clockwise; the minus sign makes the 100-degree
    // arc turn clockwise.
    p.drawArc(r, -angle_ * 16, 100 * 16);
}

void Spinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_)
        return;
    // Thirty steps of 12 degrees make a full turn, about 1.2 seconds at 40 ms each.
    angle_ = (angle_ + 12) % 360;
    update();
}

void Spinner::showEvent(QShowEvent*)
{
    if (!timer_)
        timer_ = startTimer(40);
}

void Spinner::hideEvent(QHideEvent*)
{
    if (timer_)
        killTimer(timer_);
    timer_ = 0;
}
