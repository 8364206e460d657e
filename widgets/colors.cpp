#include "widgets/colors.h"

#include <QPalette>
#include <QWidget>

#include <array>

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
const std::array<Pair, 18>& table()
{
    static const std::array<Pair, 18> pairs = {{
        {rgba(0, 122, 255), rgba(10, 132, 255)},                // blue
        {rgba(48, 176, 199), rgba(64, 200, 224)},               // teal
        {rgba(88, 86, 214), rgba(94, 92, 230)},                 // indigo
        {rgba(175, 82, 222), rgba(191, 90, 242)},               // purple
        {rgba(255, 45, 85), rgba(255, 55, 95)},                 // pink
        {rgba(232, 125, 0), rgba(255, 159, 10)},                // orange
        {rgba(0, 170, 160), rgba(99, 230, 226)},                // mint
        {rgba(30, 150, 210), rgba(100, 210, 255)},              // cyan
        {rgba(162, 132, 94), rgba(172, 142, 104)},              // brown
        {rgba(40, 167, 69), rgba(48, 209, 88)},                 // green
        {rgba(230, 40, 30), rgba(255, 69, 58)},                 // red
        {rgba(142, 142, 147), rgba(152, 152, 157)},             // gray
        {rgba(255, 255, 255), rgba(255, 255, 255)},             // white
        {rgba(0, 0, 0, 0.85), rgba(255, 255, 255, 0.88)},       // primary
        {rgba(0, 0, 0, 0.55), rgba(255, 255, 255, 0.58)},       // secondary
        {rgba(0, 0, 0, 0.38), rgba(255, 255, 255, 0.38)},       // tertiary
        {rgba(116, 116, 128, 0.16), rgba(118, 118, 128, 0.30)}, // quaternaryFill
        {rgba(0, 110, 230), rgba(10, 132, 255)},                // accent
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

QColor tinted(NamedColor color, double opacity, const QWidget* widget)
{
    QColor c = of(color, widget);
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

} // namespace Colors
