#include "widgets/segmented.h"

#include "widgets/colors.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

Segmented::Segmented(const QStringList& titles, QWidget* parent) : QWidget(parent), group_(new QButtonGroup(this))
{
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    group_->setExclusive(true);
    QList<std::pair<QString, int>> segments;
    for (int i = 0; i < titles.size(); ++i)
        segments.append({titles[i], i});
    setSegments(segments);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        keepOneStop();
        Q_EMIT chosen(id);
    });
}

void Segmented::setSegments(const QList<std::pair<QString, int>>& segments)
{
    for (QAbstractButton* b : group_->buttons()) {
        group_->removeButton(b);
        layout()->removeWidget(b);
        b->hide();
        b->deleteLater();
    }
    // Segments made after the screen around the picker was built would come last in its focus
    // order, after a list built below the picker: they take the picker's place instead. (Qt orders
    // only widgets that take the focus, which the picker itself does not.)
    const Qt::FocusPolicy own = focusPolicy();
    setFocusPolicy(Qt::TabFocus);
    QWidget* before = this;
    for (const auto& [title, id] : segments) {
        auto* b = new Segment(title, this);
        b->setFocusPolicy(Qt::TabFocus);
        group_->addButton(b, id);
        layout()->addWidget(b);
        setTabOrder(before, b);
        before = b;
    }
    setFocusPolicy(own);
    keepOneStop();
    updateGeometry();
}

void Segmented::keepOneStop()
{
    const QList<QAbstractButton*> all = group_->buttons();
    QAbstractButton* stop = group_->checkedButton();
    if (!stop && !all.isEmpty())
        stop = all.first();
    for (QAbstractButton* b : all)
        b->setFocusPolicy(b == stop ? Qt::TabFocus : Qt::NoFocus);
}

int Segmented::current() const
{
    return group_->checkedId();
}

void Segmented::select(int id)
{
    if (QAbstractButton* b = group_->button(id)) {
        b->setChecked(true);
        return keepOneStop();
    }
    group_->setExclusive(false);
    for (QAbstractButton* b : group_->buttons())
        b->setChecked(false);
    group_->setExclusive(true);
    keepOneStop();
}

QAbstractButton* Segmented::segment(int id) const
{
    return group_->button(id);
}

QList<QAbstractButton*> Segmented::segments() const
{
    return group_->buttons();
}

int Segmented::count() const
{
    return int(group_->buttons().size());
}

namespace {

constexpr qreal radius = 6;

QColor mixed(const QColor& under, const QColor& over, qreal amount)
{
    return QColor::fromRgbF(float(under.redF() + (over.redF() - under.redF()) * amount),
                            float(under.greenF() + (over.greenF() - under.greenF()) * amount),
                            float(under.blueF() + (over.blueF() - under.blueF()) * amount));
}

} // namespace

Segmented::Segment::Segment(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    // Heard as a radio button (an exclusive checkable button); the group keeps the choice.
    setAutoExclusive(true);
    // Drawn again as the pointer comes and goes.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Segmented::Segment::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 24, std::max(26, metrics.height() + 10)};
}

void Segmented::Segment::paintEvent(QPaintEvent*)
{
    // The ends of the row: no other shown segment of the group lies before or after this one.
    bool first = true;
    bool last = true;
    if (QButtonGroup* g = group())
        for (QAbstractButton* b : g->buttons())
            if (b != this && b->parentWidget() == parentWidget() && b->isVisibleTo(parentWidget())) {
                first &= b->x() >= x();
                last &= b->x() <= x();
            }

    const QPalette& p = palette();
    const QColor text = p.color(QPalette::ButtonText);
    // In the dark the unchosen segments sit on the field colour: on the lighter button colour the
    // chosen segment's accent, deep enough for its white text, would hardly stand apart.
    const QColor track = p.color(Colors::isDark(this) ? QPalette::Base : QPalette::Button);
    const QColor line = mixed(track, text, 0.28);
    const bool chosen = isChecked();
    QColor fill = chosen ? p.color(QPalette::Highlight) : track;
    if (isDown())
        fill = mixed(fill, text, 0.16);
    else if (underMouse() && !chosen && isEnabled())
        fill = mixed(fill, text, 0.07);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A rounded rectangle reaching past the sides that join a neighbour, cut at the widget's edge:
    // only the ends of the row show round corners.
    const QRectF shape = box.adjusted(first ? 0 : -2 * radius, 0, last ? 0 : 2 * radius, 0);
    QPainterPath outline;
    outline.addRoundedRect(shape, radius, radius);
    painter.setClipRect(rect());
    painter.fillPath(outline, fill);
    painter.setPen(QPen(line, 1));
    painter.drawPath(outline);
    if (!last)
        painter.drawLine(QPointF(box.right(), box.top()), QPointF(box.right(), box.bottom()));
    if (hasFocus()) {
        QPainterPath ring;
        ring.addRoundedRect(shape.adjusted(2, 2, -2, -2), radius - 2, radius - 2);
        painter.setPen(QPen(chosen ? p.color(QPalette::HighlightedText) : p.color(QPalette::Highlight), 1.5));
        painter.drawPath(ring);
    }

    painter.setPen(chosen ? p.color(QPalette::HighlightedText) : text);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, this->text());
}
