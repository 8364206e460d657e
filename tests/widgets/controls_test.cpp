#include "screens/personrowdelegate.h"
#include "widgets/avatar.h"
#include "widgets/card.h"
#include "widgets/colors.h"
#include "widgets/segmented.h"
#include "widgets/style.h"
#include "widgets/symbols.h"
#include "widgets/symboltile.h"
#include "widgets/theme.h"
#include "widgets/ui.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Colors::contrast;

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
TEST(Segmented, TheChosenSegmentStandsOutInLightAndDark)
{
    for (Theme::Scheme scheme : schemes) {
        SCOPED_TRACE(scheme == Theme::Scheme::dark ? "dark" : "light");
        QWidget row;
        row.setPalette(Theme::palette(scheme));
        auto* h = new QHBoxLayout(&row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* picker =
            new Segmented({QString::fromUtf8("Tümü"), QStringLiteral("Aramalar"), QStringLiteral("Mesajlar")});
        h->addWidget(picker);
        picker->select(1);
        row.adjustSize();
        const QImage picture = row.grab().toImage();

        QList<QColor> fills;
        for (QAbstractButton* b : picker->segments()) {
            // Above the text, away from the rounded ends.
            const QRect area(b->mapTo(&row, QPoint(0, 0)), b->size());
            const QColor fill = picture.pixelColor(area.center().x(), area.top() + 3);
            fills << fill;
            EXPECT_GE(textContrast(picture, area, fill), 3.0) << b->text().toStdString();
        }
        EXPECT_GE(contrast(fills[1], fills[0]), 3.0);
        EXPECT_GE(contrast(fills[1], fills[2]), 3.0);
        EXPECT_LT(contrast(fills[0], fills[2]), 1.1);
    }
}

// Ids of its own, a new row of segments in place of the old, and the choice kept apart from the
// signal: the people screen's channel row rebuilds it as channels come and go.
TEST(Segmented, SegmentsWithIdsReplacedAsAWhole)
{
    Segmented picker;
    int told = -1;
    QObject::connect(&picker, &Segmented::chosen, [&](int id) { told = id; });
    picker.setSegments({{QStringLiteral("All"), 100}, {QStringLiteral("Calls"), 0}, {QStringLiteral("Telegram"), 3}});
    picker.select(100);
    EXPECT_EQ(picker.current(), 100);
    EXPECT_EQ(told, -1);
    picker.segment(3)->click();
    EXPECT_EQ(told, 3);
    EXPECT_EQ(picker.current(), 3);
    picker.setSegments({{QStringLiteral("All"), 100}, {QStringLiteral("Calls"), 0}});
    EXPECT_EQ(picker.count(), 2);
    EXPECT_FALSE(picker.segment(3));
    EXPECT_EQ(picker.current(), -1);
    picker.select(7);
    EXPECT_EQ(picker.current(), -1);
}

// A one-choice picker is a radio group to the keyboard and to assistive technology: its segments,
// made after the window around them, stand where the picker does in the Tab order, as one stop
// that lands on the chosen segment; the arrow keys move the choice; each segment is heard as a
// radio button, checked when chosen.
TEST(Segmented, IsOneRadioGroupToTheKeyboardAndAssistiveTechnology)
{
    QWidget window;
    auto* v = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("before"));
    auto* picker = new Segmented;
    auto* after = new QPushButton(QStringLiteral("after"));
    v->addWidget(before);
    v->addWidget(picker);
    v->addWidget(after);
    int told = -1;
    QObject::connect(picker, &Segmented::chosen, [&](int id) { told = id; });
    picker->setSegments({{QStringLiteral("All"), 100}, {QStringLiteral("Calls"), 0}, {QStringLiteral("Telegram"), 3}});
    picker->select(0);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const auto heard = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w); };
    for (int id : {100, 0, 3}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(heard(picker->segment(id))->role(), QAccessible::RadioButton);
        EXPECT_TRUE(heard(picker->segment(id))->state().checkable);
        EXPECT_EQ(heard(picker->segment(id))->state().checked, id == 0);
    }

    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), picker->segment(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), picker->segment(3));
    EXPECT_EQ(picker->current(), 3);
    EXPECT_EQ(told, 3);
    EXPECT_TRUE(heard(picker->segment(3))->state().checked);
    EXPECT_FALSE(heard(picker->segment(0))->state().checked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), picker->segment(3));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), before);

    // A new row of segments keeps the picker's place, its stop on the segment chosen from elsewhere.
    picker->setSegments({{QStringLiteral("All"), 100}, {QStringLiteral("Calls"), 0}});
    picker->select(100);
    QApplication::processEvents(); // new segments of a shown picker show in a later turn
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), picker->segment(100));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
}

// A prominent button shows the accent itself (deepened where the white text needs it), not a
// paled version of it, behind its white text.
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
        const QColor accent = Colors::underWhiteText(Colors::value(NamedColor::accent, dark));
        EXPECT_LT(contrast(fill, accent), 1.15) << fill.name().toStdString();
        EXPECT_GE(textContrast(picture, area, fill), 4.5);
        EXPECT_GE(area.width(), QFontMetrics(button->font()).horizontalAdvance(button->text()) + 24);
    }
}

// A flat button (a link, the bulk bar's "Select all") shows plainly that it has the keyboard, as
// every other button does: against the same button without the focus, some of its pixels change
// by 3:1 or more, in both appearances.
TEST(FlatButton, ShowsTheKeyboardFocus)
{
    for (Theme::Scheme scheme : schemes) {
        const bool dark = scheme == Theme::Scheme::dark;
        for (const bool link : {false, true}) {
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + (link ? " link" : " plain"));
            QWidget window;
            window.setPalette(Theme::palette(scheme));
            window.setAutoFillBackground(true);
            auto* h = new QHBoxLayout(&window);
            QPushButton* button = Ui::button(Symbols::icon(Symbol::circle, Qt::gray), QStringLiteral("Tümünü seç"));
            link ? Ui::makeLink(button) : Ui::makePlain(button);
            h->addWidget(button);
            h->addWidget(Ui::button(QStringLiteral("Seçimi kaldır")));
            window.show();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            button->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(button->hasFocus());
            const QImage focused = window.grab().toImage();
            window.findChildren<QPushButton*>().last()->setFocus(Qt::TabFocusReason);
            const QImage plain = window.grab().toImage();
            double strongest = 1;
            const QRect area = button->geometry();
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    strongest = std::max(strongest, contrast(focused.pixelColor(x, y), plain.pixelColor(x, y)));
            EXPECT_GE(strongest, 3.0);
        }
    }
}

// A pop-up list's current entry stays as the platform style draws it: the check marks of menus are
// for menus alone.
TEST(MenuCheck, APopUpListsCurrentEntryIsLeftToTheStyle)
{
    Style style;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QComboBox combo;
    combo.addItems({QStringLiteral("Tüm zamanlar"), QStringLiteral("6 aydan eski")});
    QStyleOptionMenuItem item;
    item.initFrom(&combo);
    item.rect = QRect(0, 0, 160, 24);
    item.text = combo.itemText(0);
    item.menuItemType = QStyleOptionMenuItem::Normal;
    item.checkType = QStyleOptionMenuItem::NonExclusive;
    item.checked = true;
    item.menuHasCheckableItems = true;
    item.font = combo.font();
    const auto drawn = [&](const QStyle& by) {
        QImage picture(item.rect.size(), QImage::Format_ARGB32);
        picture.fill(Qt::white);
        QPainter p(&picture);
        by.drawControl(QStyle::CE_MenuItem, &item, &p, &combo);
        return picture;
    };
    EXPECT_EQ(drawn(style), drawn(*fusion));
}

namespace {

// What a painter leaves on `background` after drawing each layer over it in turn.
QColor painted(const QColor& background, const QList<QColor>& layers)
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(background);
    QPainter p(&pixel);
    for (const QColor& layer : layers)
        p.fillRect(pixel.rect(), layer);
    p.end();
    return pixel.pixelColor(0, 0);
}

QColor withAlpha(QColor c, double factor)
{
    c.setAlphaF(c.alphaF() * factor);
    return c;
}

} // namespace

// Every named colour a text is drawn in, and the palette's own text roles, read at 4.5:1 or more
// on every background they stand on, in both appearances: the window, lists and fields, buttons,
// cards, the alternate and the selected row of the people list, a channel chip's own tint.
TEST(Contrast, EveryTextColourReadsOnEveryBackground)
{
    const NamedColor texts[] = {NamedColor::primary, NamedColor::secondary, NamedColor::tertiary, NamedColor::accent,
                                NamedColor::red,     NamedColor::orange,    NamedColor::green,    NamedColor::blue,
                                NamedColor::indigo,  NamedColor::cyan,      NamedColor::gray};
    const NamedColor chips[] = {NamedColor::blue, NamedColor::green, NamedColor::indigo, NamedColor::cyan};
    for (Theme::Scheme scheme : schemes) {
        const bool dark = scheme == Theme::Scheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette pal = Theme::palette(scheme);
        QWidget on;
        on.setPalette(pal);
        const QColor window = pal.color(QPalette::Window);
        const QColor base = pal.color(QPalette::Base);
        const QColor fill = Colors::value(NamedColor::quaternaryFill, dark);
        const QColor selected =
            painted(base, {withAlpha(Colors::value(NamedColor::accent, dark), PersonRowDelegate::selectedTint(&on))});
        const std::pair<const char*, QColor> backgrounds[] = {
            {"window", window},
            {"list", base},
            {"button", pal.color(QPalette::Button)},
            {"alternate row", painted(base, {withAlpha(fill, 0.45)})},
            {"selected row", selected},
            {"card on the window", painted(window, {withAlpha(fill, 0.5)})},
            {"card on a list", painted(base, {withAlpha(fill, 0.5)})},
        };
        for (NamedColor text : texts)
            for (const auto& [where, background] : backgrounds) {
                const QColor shown = painted(background, {Colors::value(text, dark)});
                EXPECT_GE(contrast(shown, background), 4.5) << int(text) << " on " << where;
            }
        for (NamedColor tone : chips)
            for (const QColor& row : {base, selected, backgrounds[3].second}) {
                const QColor chip = painted(row, {withAlpha(Colors::value(tone, dark), 0.14)});
                EXPECT_GE(contrast(Colors::value(tone, dark), chip), 4.5) << "chip " << int(tone);
            }
        const std::tuple<const char*, QColor, QColor> roles[] = {
            {"disabled text on the window", pal.color(QPalette::Disabled, QPalette::WindowText), window},
            {"disabled text on a button", pal.color(QPalette::Disabled, QPalette::ButtonText),
             pal.color(QPalette::Disabled, QPalette::Button)},
            {"disabled text in a field", pal.color(QPalette::Disabled, QPalette::Text), base},
            {"placeholder", pal.color(QPalette::PlaceholderText), base},
            {"highlighted text", pal.color(QPalette::HighlightedText), pal.color(QPalette::Highlight)},
            {"tooltip", pal.color(QPalette::ToolTipText), pal.color(QPalette::ToolTipBase)},
            {"link", pal.color(QPalette::Link), base},
        };
        for (const auto& [what, text, background] : roles)
            EXPECT_GE(contrast(text, background), 4.5) << what;
    }
}

// The white initials read at 4.5:1 on every avatar colour, gray included, in both appearances: the
// painted fill is measured at the top and the bottom of the band the initials stand in (their line,
// centred, about half the badge high), beside the letter, where the gradient is lightest and darkest.
TEST(Contrast, AvatarInitialsReadOnEveryColour)
{
    constexpr int size = 100;
    // The one-letter names "A" to "I" take the nine colours in turn; a stranger's badge is gray.
    std::vector<std::pair<QString, bool>> badges;
    for (char letter = 'A'; letter <= 'I'; ++letter)
        badges.emplace_back(QString(QLatin1Char(letter)), true);
    badges.emplace_back(QStringLiteral("A"), false);
    for (Theme::Scheme scheme : schemes) {
        SCOPED_TRACE(scheme == Theme::Scheme::dark ? "dark" : "light");
        QWidget on;
        on.setPalette(Theme::palette(scheme));
        for (const auto& [name, known] : badges) {
            SCOPED_TRACE(name.toStdString() + (known ? "" : ", not in Contacts"));
            QImage picture(size, size, QImage::Format_ARGB32);
            picture.fill(on.palette().color(QPalette::Base));
            QPainter p(&picture);
            Avatar::paint(p, QRectF(0, 0, size, size), name, known, &on);
            p.end();
            for (const int y : {size / 4, size * 3 / 4 - 1}) {
                const QColor fill = picture.pixelColor(size * 3 / 20, y);
                EXPECT_GE(contrast(fill, Qt::white), 4.5) << "at " << y << ": " << fill.name().toStdString();
            }
        }
    }
}

// A prominent button in every tone and state keeps its text and symbol readable on its own fill:
// enabled white on the tone, disabled in the disabled text colour on a faint tint of it, with the
// tint kept as its edge.
TEST(Contrast, ProminentButtonsInEveryToneAndState)
{
    for (Theme::Scheme scheme : schemes) {
        const bool dark = scheme == Theme::Scheme::dark;
        for (NamedColor tone : {NamedColor::accent, NamedColor::red, NamedColor::gray})
            for (bool enabled : {true, false}) {
                SCOPED_TRACE(std::string(dark ? "dark " : "light ") + std::to_string(int(tone)) +
                             (enabled ? " enabled" : " disabled"));
                QWidget row;
                row.setPalette(Theme::palette(scheme));
                row.setAutoFillBackground(true);
                auto* h = new QHBoxLayout(&row);
                QPushButton* button =
                    Ui::button(Symbols::icon(Symbol::trash, Qt::white), QStringLiteral("Rehberden sil"));
                Ui::makeProminent(button);
                Theme::setTone(button, tone, QPalette::Button);
                button->setEnabled(enabled);
                h->addWidget(button);
                row.adjustSize();
                const QImage picture = row.grab().toImage();
                const QRect area = button->geometry();
                const QColor fill = picture.pixelColor(area.center().x(), area.top() + 4);
                const QColor window = picture.pixelColor(1, 1);
                EXPECT_GE(textContrast(picture, area, fill), 4.5);
                // The symbol is drawn too: against the same button with an empty symbol in its place.
                QPixmap none(button->iconSize());
                none.fill(Qt::transparent);
                button->setIcon(QIcon(none));
                const QImage bare = row.grab().toImage();
                double symbol = 1;
                for (int y = area.top(); y <= area.bottom(); ++y)
                    for (int x = area.left(); x <= area.right(); ++x)
                        if (picture.pixel(x, y) != bare.pixel(x, y))
                            symbol = std::max(symbol, contrast(picture.pixelColor(x, y), fill));
                EXPECT_GE(symbol, 3.0);
                // The button stands out from the window: its fill, or at least its edge.
                const QColor edge = picture.pixelColor(area.left(), area.center().y());
                EXPECT_GE(std::max(contrast(fill, window), contrast(edge, window)), 1.4)
                    << fill.name().toStdString() << " " << edge.name().toStdString();
            }
    }
}

// A scroll bar's handle stands apart from its track in the light appearance too (a white handle on
// a near-white track all but vanished); the dark one stays as the platform style draws it.
TEST(ScrollBar, TheHandleStandsApartFromTheTrack)
{
    Style style;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (Theme::Scheme scheme : schemes) {
        const bool dark = scheme == Theme::Scheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        QScrollBar bar(Qt::Vertical);
        bar.setPalette(Theme::palette(scheme));
        bar.setRange(0, 100);
        bar.setPageStep(20);
        bar.resize(14, 240);
        bar.setStyle(fusion.get());
        const QImage plain = bar.grab().toImage();
        bar.setStyle(&style);
        const QImage ours = bar.grab().toImage();
        if (dark) {
            EXPECT_EQ(ours, plain);
            continue;
        }
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = Qt::Vertical;
        option.maximum = 100;
        option.pageStep = 20;
        const auto place = [&](QStyle::SubControl part) {
            return style.subControlRect(QStyle::CC_ScrollBar, &option, part, &bar).center();
        };
        const QColor handle = ours.pixelColor(place(QStyle::SC_ScrollBarSlider));
        const QColor track = ours.pixelColor(place(QStyle::SC_ScrollBarAddPage));
        EXPECT_GE(Colors::contrast(handle, track), 1.4)
            << handle.name().toStdString() << " on " << track.name().toStdString();
        EXPECT_LT(handle.lightness(), track.lightness());
    }
}

// Every tile and its symbol read at 3:1 against each other and against the card the tile stands
// on, in every tone and both appearances.
TEST(SymbolTile, TileAndSymbolReadOnTheirCard)
{
    const NamedColor tones[] = {NamedColor::blue,  NamedColor::teal,   NamedColor::indigo, NamedColor::purple,
                                NamedColor::pink,  NamedColor::orange, NamedColor::mint,   NamedColor::cyan,
                                NamedColor::brown, NamedColor::green,  NamedColor::red,    NamedColor::gray};
    for (Theme::Scheme scheme : schemes) {
        SCOPED_TRACE(scheme == Theme::Scheme::dark ? "dark" : "light");
        for (NamedColor tone : tones) {
            SCOPED_TRACE(int(tone));
            QWidget window;
            window.setPalette(Theme::palette(scheme));
            window.setAutoFillBackground(true);
            auto* card = new Card(&window);
            card->setGeometry(0, 0, 80, 80);
            auto* tile = new SymbolTile(Symbol::checkmarkShieldFill, tone, 40, card);
            tile->move(20, 20);
            window.resize(80, 80);
            const QImage picture = window.grab().toImage();
            const QColor ground = picture.pixelColor(40, 10);
            const QColor top = picture.pixelColor(40, 22);
            const QColor bottom = picture.pixelColor(40, 57);
            // The symbol: the tile's pixel standing furthest from the fill at its middle.
            QColor glyph = top;
            for (int y = 30; y < 50; ++y)
                for (int x = 30; x < 50; ++x)
                    if (Colors::contrast(picture.pixelColor(x, y), top) > Colors::contrast(glyph, top))
                        glyph = picture.pixelColor(x, y);
            for (const auto& [a, b, what] :
                 {std::tuple(top, ground, "top on card"), std::tuple(bottom, ground, "bottom on card"),
                  std::tuple(glyph, top, "symbol on top"), std::tuple(glyph, bottom, "symbol on bottom")})
                EXPECT_GE(Colors::contrast(a, b), 3.0)
                    << what << ": " << a.name().toStdString() << " / " << b.name().toStdString();
        }
    }
}
