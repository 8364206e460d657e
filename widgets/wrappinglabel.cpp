/*
 * A label that breaks and paints its text itself through QTextLayout, while QLabel keeps the text,
 * font, alignment and selection. Measuring and painting both go through layOut, so the height
 * promised for a width is the height of the lines drawn. Sizes seen by the parent layout include
 * margins, and layOut works on the bare text width. Nothing is kept between calls.
 */
#include "widgets/wrappinglabel.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
}

// Hides QFrame::frameWidth, which is not virtual; here it is the sum of both sides, not the
// thickness of one.
int WrappingLabel::frameWidth() const
{
    const QMargins m = contentsMargins();
    return m.left() + m.right() + 2 * margin();
}

int WrappingLabel::frameHeight() const
{
    const QMargins m = contentsMargins();
    return m.top() + m.bottom() + 2 * margin();
}

int WrappingLabel::layOut(QTextLayout& layout, int width) const
{
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setText(text());
    layout.setFont(font());
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Margins wider than the label make the width negative, so a line gets at least one pixel.
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    // An empty text still takes the height of one line.
    return std::max(int(std::ceil(y)), QFontMetrics(font()).height());
}

int WrappingLabel::heightForWidth(int width) const
{
    QTextLayout layout;
    // With side margins of 10 each and no label margin, a width of 200 lays the text out at 180;
    // the vertical margins are then added to the result.
    return layOut(layout, width - frameWidth()) + frameHeight();
}

QSize WrappingLabel::sizeHint() const
{
    // The whole text on one line where there is room for it.
    const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1 + frameWidth();
    // The width is rounded up with a pixel to spare, so that a fraction lost in measuring does not
    // push the last word onto a second line.
    return QSize(width, heightForWidth(width));
}

QSize WrappingLabel::minimumSizeHint() const
{
    // A few letters a line: the column decides the width, the lines follow from it.
    const QFontMetrics fm(font());
    // A text shorter than four average letters needs no more than its own width, hence the smaller
    // of the two.
    const int width = std::min(sizeHint().width(), 4 * fm.averageCharWidth() + frameWidth());
    return QSize(width, fm.height() + frameHeight());
}

void WrappingLabel::paintEvent(QPaintEvent*)
{
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QTextLayout layout;
    const int height = layOut(layout, box.width());
    int top = box.top();
    if (alignment() & Qt::AlignBottom)
        top = box.bottom() + 1 - height;
    else if (alignment() & Qt::AlignVCenter)
        top = box.top() + (box.height() - height) / 2;
    QPainter p(this);
    p.setPen(isEnabled() ? palette().color(foregroundRole()) : palette().color(QPalette::Disabled, foregroundRole()));
    // A selectable label shows what the user selected in it.
    QList<QTextLayout::FormatRange> selection;
    if (hasSelectedText()) {
        QTextLayout::FormatRange range;
        range.start = selectionStart();
        range.length = int(selectedText().size());
        range.format.setBackground(palette().brush(QPalette::Highlight));
        range.format.setForeground(palette().brush(QPalette::HighlightedText));
        selection.append(range);
    }
    layout.draw(&p, QPointF(box.left(), top), selection);
}
