#include "widgets/colors.h"
#include "state/datetexts.h"

#include <QPalette>
#include <QWidget>
#include <algorithm>

#include <array>
#include <cmath>

namespace Colors {
namespace {

struct Pair {
    QColor light;
    QColor dark;
};

QColor rgba(int r, int g, int b, double alpha = 1.0)
{
    QColor c(r, g, b);
    c.setAlphaF(alpha);
    return c;
}

// One row per NamedColor, in its order.
const std::array<Pair, 19>& table()
{
    static const std::array<Pair, 19> pairs = {{
        {rgba(0, 88, 183), rgba(143, 198, 255)},                // blue
        {rgba(48, 176, 199), rgba(64, 200, 224)},               // teal
        {rgba(72, 70, 211), rgba(190, 190, 245)},               // indigo
        {rgba(175, 82, 222), rgba(191, 90, 242)},               // purple
        {rgba(255, 45, 85), rgba(255, 55, 95)},                 // pink
        {rgba(155, 84, 0), rgba(255, 159, 10)},                 // orange
        {rgba(0, 170, 160), rgba(99, 230, 226)},                // mint
        {rgba(20, 97, 137), rgba(100, 210, 255)},               // cyan
        {rgba(162, 132, 94), rgba(172, 142, 104)},              // brown
        {rgba(26, 105, 43), rgba(83, 217, 117)},                // green
        {rgba(202, 31, 22), rgba(255, 132, 124)},               // red
        {rgba(102, 102, 106), rgba(168, 168, 172)},             // gray
        {rgba(255, 255, 255), rgba(255, 255, 255)},             // white
        {rgba(0, 0, 0, 0.85), rgba(255, 255, 255, 0.88)},       // primary
        {rgba(0, 0, 0, 0.64), rgba(255, 255, 255, 0.64)},       // secondary
        {rgba(0, 0, 0, 0.58), rgba(255, 255, 255, 0.58)},       // tertiary
        {rgba(116, 116, 128, 0.16), rgba(118, 118, 128, 0.30)}, // quaternaryFill
        {rgba(0, 0, 0, 0.10), rgba(255, 255, 255, 0.10)},       // quaternary
        {rgba(0, 99, 207), rgba(89, 172, 255)},                 // accent
    }};
    return pairs;
}

} // namespace

QColor value(NamedColor color, bool dark)
{
    const Pair& p = table()[static_cast<size_t>(color)];
    return dark ? p.dark : p.light;
}

bool isDark(const QWidget* widget)
{
    const QPalette palette = widget ? widget->palette() : QPalette();
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor of(NamedColor color, const QWidget* widget)
{
    return value(color, isDark(widget));
}

double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double x = luminance(a);
    const double y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QColor underWhiteText(const QColor& tone)
{
    // The tones are made to be read as text on the window; as a fill behind white text the lighter
    // ones (most of the dark appearance's) would leave the text faint.
    QColor c = tone;
    c.setAlphaF(1.0);
    for (int i = 0; i < 40 && contrast(c, Qt::white) < 4.5; ++i)
        c = c.darker(106);
    return c;
}

QColor tinted(NamedColor color, double opacity, const QWidget* widget)
{
    QColor c = of(color, widget);
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

NamedColor recency(std::optional<Date> date, Date now)
{
    if (!date)
        return NamedColor::secondary;
    const qint64 n = DateTexts::days(*date, now);
    if (n <= 179)
        return NamedColor::primary;
    return n <= 729 ? NamedColor::orange : NamedColor::red;
}

NamedColor channel(Channel channel)
{
    switch (channel.value) {
    case Channel::call: return NamedColor::blue;
    case Channel::whatsapp: return NamedColor::green;
    case Channel::message: return NamedColor::indigo;
    case Channel::telegram: return NamedColor::cyan;
    }
    return NamedColor::gray;
}

} // namespace Colors
