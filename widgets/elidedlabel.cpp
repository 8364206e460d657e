#include "widgets/elidedlabel.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    full_ = text;
    updateGeometry();
    fit();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    return QSize(fm.horizontalAdvance(full_) + m.left() + m.right() + 2 * margin() + 1,
                 fm.height() + m.top() + m.bottom() + 2 * margin());
}

void ElidedLabel::setShortest(int width)
{
    shortest_ = width;
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    const int start = fm.horizontalAdvance(full_.left(2) + QChar(0x2026)) + 1;
    return QSize(std::min(sizeHint().width(), std::max(start, shortest_)), sizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

void ElidedLabel::fit()
{
    const QString shown = QFontMetrics(font()).elidedText(full_, Qt::ElideRight, contentsRect().width());
    if (shown != text())
        QLabel::setText(shown);
    setToolTip(shown == full_ ? QString() : full_);
}
