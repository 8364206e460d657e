#include "widgets/colors.h"
#include "widgets/segmentbutton.h"
#include "widgets/theme.h"
#include "widgets/ui.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// The contrast ratio of two colours as accessibility guidelines define it (1 to 21).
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

// The strongest contrast inside `area` (a margin of 4 pixels left out) against `fill`: the text.
double textContrast(const QImage& picture, const QRect& area, const QColor& fill)
{
    double most = 1;
    for (int y = area.top() + 4; y < area.bottom() - 3; ++y)
        for (int x = area.left() + 4; x < area.right() - 3; ++x)
            most = std::max(most, contrast(picture.pixelColor(x, y), fill));
    return most;
}

const Theme::Scheme schemes[] = {Theme::Scheme::light, Theme::Scheme::dark};

} // namespace

// The chosen segment stands clearly apart from the others, and every segment's text reads on its
// own fill, in the light and the dark palette.
TEST(SegmentButton, TheChosenSegmentStandsOutInLightAndDark)
{
    for (Theme::Scheme scheme : schemes) {
        SCOPED_TRACE(scheme == Theme::Scheme::dark ? "dark" : "light");
        QWidget row;
        row.setPalette(Theme::palette(scheme));
        auto* h = new QHBoxLayout(&row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        QButtonGroup group;
        for (const char* title : {"Tümü", "Aramalar", "Mesajlar"}) {
            auto* b = new SegmentButton(QString::fromUtf8(title));
            group.addButton(b);
            h->addWidget(b);
        }
        group.buttons()[1]->setChecked(true);
        row.adjustSize();
        const QImage picture = row.grab().toImage();

        QList<QColor> fills;
        for (QAbstractButton* b : group.buttons()) {
            // Above the text, away from the rounded ends.
            const QRect area = b->geometry();
            const QColor fill = picture.pixelColor(area.center().x(), area.top() + 3);
            fills << fill;
            EXPECT_GE(textContrast(picture, area, fill), 3.0) << b->text().toStdString();
        }
        EXPECT_GE(contrast(fills[1], fills[0]), 3.0);
        EXPECT_GE(contrast(fills[1], fills[2]), 3.0);
        EXPECT_LT(contrast(fills[0], fills[2]), 1.1);
    }
}

// A prominent button shows the accent itself, not a paled version of it, behind its white text.
TEST(ProminentButton, TheAccentStaysDeepEnoughForItsText)
{
    for (Theme::Scheme scheme : schemes) {
        const bool dark = scheme == Theme::Scheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        QWidget row;
        row.setPalette(Theme::palette(scheme));
        auto* h = new QHBoxLayout(&row);
        QPushButton* button = Ui::button(QStringLiteral("İndirme sayfasını aç"));
        Ui::makeProminent(button);
        h->addWidget(button);
        row.adjustSize();
        const QImage picture = row.grab().toImage();
        const QRect area = button->geometry();
        const QColor fill = picture.pixelColor(area.center().x(), area.top() + 4);
        const QColor accent = Colors::value(NamedColor::accent, dark);
        EXPECT_LT(contrast(fill, accent), 1.15) << fill.name().toStdString();
        EXPECT_GE(textContrast(picture, area, fill), 3.5);
        EXPECT_GE(area.width(), QFontMetrics(button->font()).horizontalAdvance(button->text()) + 24);
    }
}
