/*
 * Draws a faint ring with a brighter arc over it, turned by a timer. The timer runs only while the
 * spinner is both switched on and shown; setSpinning() and the show and hide events all go through
 * updateTimer() to keep that so.
 */
#include "widgets/spinner.h"

#include "widgets/colors.h"

#include <QPainter>
#include <QTimerEvent>

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent)
{
    setFixedSize(size, size);
}

void Spinner::setSpinning(bool on)
{
    if (spinning_ == on)
        return;
    spinning_ = on;
    updateTimer(isVisible());
    update();
}

void Spinner::updateTimer(bool shown)
{
    // Safe to call repeatedly: a timer id of 0 means none runs, so a second one is never started.
    const bool wanted = spinning_ && shown;
    if (wanted && !timer_) {
        // A step of 12 degrees every 40 ms makes a full turn in 30 steps, about 1.2 seconds.
        timer_ = startTimer(40);
    } else if (!wanted && timer_) {
        killTimer(timer_);
        timer_ = 0;
    }
}

void Spinner::paintEvent(QPaintEvent*)
{
    if (!spinning_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax(2.0, width() / 10.0);
    const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    p.setPen(QPen(Colors::tinted(NamedColor::secondary, 0.35, this), pen));
    p.drawEllipse(r);
    p.setPen(QPen(Colors::of(NamedColor::secondary, this), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counterclockwise; the negated start makes the 100
    // degree arc turn clockwise.
    p.drawArc(r, -angle_ * 16, 100 * 16);
}

void Spinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_)
        return;
    angle_ = (angle_ + 12) % 360;
    update();
}

void Spinner::showEvent(QShowEvent*)
{
    updateTimer(true);
}

void Spinner::hideEvent(QHideEvent*)
{
    // Also when the window is minimised, where the spinner keeps its visible flag.
    updateTimer(false);
}
