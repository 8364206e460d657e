/*
 * Draws a stacked bar chart of counts per year with its axis and legend, working everything out
 * from the points at each paint. The points are fixed at construction and must come sorted by
 * year, since years merges only neighbours; their order within a year is the stacking order.
 * paintEvent sums the years, lets step choose the axis unit from the largest sum, and maps counts
 * to pixels on that scale.
 */
#include "widgets/yearchart.h"

#include "core/lang.h"
#include "state/datetexts.h"
#include "widgets/colors.h"
#include "widgets/theme.h"

#include <QMap>
#include <QPainter>

#include <cmath>

namespace {

// Covers the bars and the year labels under them. With a font 12 high the plot runs from 6 to 134
// and the labels from 137 to 149; the legend starts at 154.
constexpr int plotHeight = 150;
constexpr int legendHeight = 20;

} // namespace

YearChart::YearChart(QList<YearPoint> points, QWidget* parent) : QWidget(parent), points_(std::move(points))
{
    // The height stays at the hint's 150 + 20 + 6 = 176, whatever room there is; only the width
    // stretches.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(L("Yıllara göre", "By year"));
}

QSize YearChart::sizeHint() const
{
    return QSize(260, plotHeight + legendHeight + 6);
}

QSize YearChart::minimumSizeHint() const
{
    return QSize(120, plotHeight + legendHeight + 6);
}

// Points for 2021, 2021 and 2023 give 2021 and 2023: a year without points gets no bar and no gap.
QList<int> YearChart::years() const
{
    QList<int> out;
    for (const YearPoint& p : points_)
        if (out.isEmpty() || out.last() != p.year)
            out.append(p.year);
    return out;
}

// For 37, steps of 1, 2 and 5 reach only 4, 8 and 20, so the answer is 10, which reaches 40. For 9
// it is 5.
qint64 YearChart::step(qint64 largest)
{
    // 1, 2 or 5 times a power of ten, giving at most four steps to the top.
    if (largest <= 4)
        return 1;
    qint64 power = 1;
    while (true) {
        for (qint64 m : {1, 2, 5})
            if (m * power * 4 >= largest)
                return m * power;
        // Keeps the products within 64 bits: the largest power tried is 10^17, whose biggest
        // product is 2 * 10^18, and past it the answer is 10^18.
        if (power > std::numeric_limits<qint64>::max() / 100)
            return power * 10;
        power *= 10;
    }
}

void YearChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<int> yrs = years();
    if (yrs.isEmpty())
        return;
    // Negative counts add nothing, matching the bars below, which skip them; otherwise the scale
    // and the bars would disagree.
    QMap<int, qint64> totals;
    for (const YearPoint& pt : points_)
        totals[pt.year] += std::max<qint64>(0, pt.count);
    qint64 largest = 0;
    for (qint64 t : totals)
        largest = std::max(largest, t);
    // With all counts zero the unit and the top both become 1, so yOf never divides by zero.
    // Otherwise the top is the largest sum rounded up to a whole unit: 37 with unit 10 gives 40.
    const qint64 unit = step(std::max<qint64>(largest, 1));
    const qint64 top = std::max<qint64>(unit, ((largest + unit - 1) / unit) * unit);

    QFont axisFont = Theme::font(Theme::TextStyle::caption);
    axisFont.setPixelSize(10);
    const QFontMetrics fm(axisFont);
    p.setFont(axisFont);
    const QColor text = Colors::of(NamedColor::secondary, this);
    QColor grid = Colors::of(NamedColor::tertiary, this);
    grid.setAlphaF(grid.alphaF() * 0.45);

    // The top has the most digits of the axis numbers, so its width serves them all.
    const int labelWidth = fm.horizontalAdvance(QString::number(top)) + 6;
    const QRectF plot(labelWidth, fm.height() / 2.0, width() - labelWidth - 2, plotHeight - fm.height() * 1.5 - 4);
    // Pixel rows grow downwards, so zero lies on the plot's bottom edge and the top value on its
    // upper edge.
    const auto yOf = [&](double v) { return plot.bottom() - v / double(top) * plot.height(); };

    // Count axis: grid lines at each step, numbers at their left.
    for (qint64 v = 0; v <= top; v += unit) {
        const double y = yOf(double(v));
        p.setPen(QPen(grid, 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(text);
        p.drawText(QRectF(0, y - fm.height() / 2.0, labelWidth - 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(v));
    }

    // Bars, channels stacked in channel order; every year label that fits is written under its bar.
    const double slot = plot.width() / double(yrs.size());
    const double barWidth = std::max(2.0, std::min(28.0, slot * 0.62));
    // Slots of 12 pixels and a year 24 wide give (24 + 6) / 12 = 2.5, so every third year is
    // labelled, starting with the first. Each label is centred in a box of three slots, so
    // neighbours do not overlap.
    const int labelEvery = std::max(1, int(std::ceil((fm.horizontalAdvance(QStringLiteral("0000")) + 6) / slot)));
    for (qsizetype i = 0; i < yrs.size(); ++i) {
        const double cx = plot.left() + slot * (double(i) + 0.5);
        double base = 0;
        for (const YearPoint& pt : points_) {
            if (pt.year != yrs[i] || pt.count <= 0)
                continue;
            // Each segment stands on the sum of those before it: counts 3 and 5 fill 0 to 3 and 3
            // to 8.
            const double y0 = yOf(base);
            const double y1 = yOf(base + double(pt.count));
            p.setPen(Qt::NoPen);
            p.setBrush(Colors::of(Colors::channel(pt.channel), this));
            p.drawRect(QRectF(cx - barWidth / 2, y1, barWidth, y0 - y1));
            base += double(pt.count);
        }
        if (i % labelEvery == 0) {
            p.setPen(text);
            p.drawText(QRectF(cx - slot * labelEvery / 2.0, plot.bottom() + 3, slot * labelEvery, fm.height()),
                       Qt::AlignHCenter | Qt::AlignTop, QString::number(yrs[i]));
        }
    }
    // Drawn after the bars so that the base line stays visible over their feet.
    p.setPen(QPen(text, 1));
    p.drawLine(QPointF(plot.left(), plot.bottom()), QPointF(plot.right(), plot.bottom()));

    // Legend: the channels that have a point, in channel order.
    double x = plot.left();
    const double ly = plotHeight + 4;
    for (Channel c : Channel::allCases) {
        // Having a point is enough, even one with a zero count that draws no segment.
        const bool shown =
            std::any_of(points_.cbegin(), points_.cend(), [&](const YearPoint& pt) { return pt.channel == c; });
        if (!shown)
            continue;
        p.setPen(Qt::NoPen);
        p.setBrush(Colors::of(Colors::channel(c), this));
        p.drawEllipse(QRectF(x, ly + (legendHeight - 8) / 2.0, 8, 8));
        p.setPen(text);
        const QString title = c.title();
        p.drawText(QRectF(x + 12, ly, fm.horizontalAdvance(title) + 2, legendHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   title);
        // The dot and its gap take 12 pixels and 14 separate the entries, so after a title 40 wide
        // the next dot stands 66 further right.
        x += 12 + fm.horizontalAdvance(title) + 14;
    }
}
