/*
 * Checks how the application picks light or dark and carries that choice into palettes, toned
 * labels, recency colours and symbol glyphs. A stored choice, an environment variable or the
 * desktop's answer is resolved to a scheme, Theme::apply puts it on the application palette, and
 * the tests then read colours back from widgets or from grabbed pixels. Palette, variable and
 * system scheme are shared by the whole process, so tests that switch to dark in the variable and
 * system-scheme cases put light back at the end. Posted events have to be delivered after a
 * switch, before widgets that were already there are read.
 */
#include "core/dates.h"
#include "tests/common/fixtures.h"
#include "widgets/colors.h"
#include "widgets/symbols.h"
#include "widgets/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QRawFont>
#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using Theme::TextStyle;

namespace {

// Judges by the window background alone: QColor's lightness runs from 0 to 255, so 128 splits it
// in the middle.
bool paletteIsDark(const QPalette& p)
{
    return p.color(QPalette::Window).lightness() < 128;
}

} // namespace

TEST(Theme, StoredAppearanceForcesOnlyExactLightOrDark)
{
    using Theme::Scheme;
    struct Case {
        const char* stored;
        Scheme system;
        Scheme shown;
    };
    // The inexact spellings are paired with the opposite system scheme, so a lenient match would
    // show: "Dark" under a light system has to stay light, and " dark" with its leading space too.
    const Case cases[] = {
        {"light", Scheme::dark, Scheme::light},  {"dark", Scheme::light, Scheme::dark},
        {"", Scheme::dark, Scheme::dark},        {"system", Scheme::light, Scheme::light},
        {"Dark", Scheme::light, Scheme::light},  {"LIGHT", Scheme::dark, Scheme::dark},
        {" dark", Scheme::light, Scheme::light},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Theme::schemeFor(QString::fromUtf8(c.stored), c.system), c.shown) << c.stored;
}

// Unlike schemeFor, which falls back to the system's scheme, contentScheme reports "no override"
// as nullopt, both for text it does not match exactly and for a missing value.
TEST(Theme, ContentOverrideOnlyForExactLowerCaseValues)
{
    EXPECT_EQ(Theme::contentScheme(QStringLiteral("dark")), Theme::Scheme::dark);
    EXPECT_EQ(Theme::contentScheme(QStringLiteral("light")), Theme::Scheme::light);
    for (const char* v : {"DARK", "Dark", "", "system", "dark "})
        EXPECT_EQ(Theme::contentScheme(QString::fromUtf8(v)), std::nullopt) << v;
    EXPECT_EQ(Theme::contentScheme(std::nullopt), std::nullopt);
}

TEST(Theme, OneAppearanceForEveryWindowWhateverDecidedIt)
{
    // The variable wins over the stored choice; without it the stored choice decides. Whichever
    // decides, every window (the main one, a sheet, a menu) and every named colour follow it.
    struct Case {
        // nullptr removes the variable for that case rather than setting it to an empty string.
        const char* variable;
        const char* stored;
        bool dark;
    };
    const Case cases[] = {
        {"dark", "light", true},   {"light", "dark", false}, {nullptr, "dark", true},
        {nullptr, "light", false}, {"dark", "", true},       {"light", "system", false},
    };
    // The window and its toned label live through all the cases, so they have to follow each
    // switch; the sheet and the menu are made anew after it and have to start out right.
    QWidget window;
    auto* sidebar = new QLabel(QStringLiteral("x"), &window);
    Theme::setTone(sidebar, NamedColor::secondary);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "-") + " / " + c.stored);
        if (c.variable)
            qputenv("KORVALO_APPEARANCE", c.variable);
        else
            qunsetenv("KORVALO_APPEARANCE");
        Theme::apply(QString::fromUtf8(c.stored));
        // Delivers what is still queued after the switch, so the label's tone is read once it has
        // been updated.
        QCoreApplication::sendPostedEvents();
        QDialog sheet(&window);
        QMenu menu;
        EXPECT_EQ(Theme::shownScheme(QString::fromUtf8(c.stored)) == Theme::Scheme::dark, c.dark);
        EXPECT_EQ(paletteIsDark(QApplication::palette()), c.dark);
        for (const QWidget* w : {static_cast<const QWidget*>(&window), static_cast<const QWidget*>(sidebar),
                                 static_cast<const QWidget*>(&sheet), static_cast<const QWidget*>(&menu)})
            EXPECT_EQ(Colors::isDark(w), c.dark) << w->metaObject()->className();
        EXPECT_EQ(sidebar->palette().color(QPalette::WindowText), Colors::value(NamedColor::secondary, c.dark));
    }
    // The variable wins over the stored choice, so leaving it set would decide the appearance in
    // later tests of this process.
    qunsetenv("KORVALO_APPEARANCE");
    Theme::apply(QStringLiteral("light"));
}

// The desktop's scheme is read off the main thread: the application shows the light scheme until the
// answer comes, then the answer, without waiting for it.
TEST(Theme, TheSystemSchemeIsAskedWithoutWaiting)
{
    Fixtures::clearSettings();
    qunsetenv("KORVALO_APPEARANCE");
    Theme::apply(QString());
    // The starting point has to be light, or the later change to dark would prove nothing; hence
    // the test stops here if it is not.
    ASSERT_FALSE(paletteIsDark(QApplication::palette()));
    // Shared pointers captured by value keep the semaphore and the flag alive for the worker, even
    // if it is still running when the test's own scope ends.
    auto gate = std::make_shared<QSemaphore>();
    auto offMain = std::make_shared<std::atomic<bool>>(false);
    Theme::askSystemScheme([gate, offMain, main = QThread::currentThread()] {
        *offMain = QThread::currentThread() != main;
        // Holds the answer back until the test releases it, so the checks in between are certain
        // to run before it. If the question ran on the main thread, this would block the test
        // itself.
        gate->acquire();
        return std::optional<Theme::Scheme>(Theme::Scheme::dark);
    });
    QCoreApplication::processEvents();
    EXPECT_FALSE(paletteIsDark(QApplication::palette()));
    EXPECT_EQ(Theme::systemScheme(), Theme::Scheme::light);
    gate->release();
    // qWaitFor runs the event loop while it waits, which lets the worker's answer reach the main
    // thread.
    EXPECT_TRUE(QTest::qWaitFor([] { return paletteIsDark(QApplication::palette()); }));
    EXPECT_TRUE(*offMain);
    EXPECT_EQ(Theme::systemScheme(), Theme::Scheme::dark);

    // No answer (no portal) leaves the scheme as it was.
    Theme::askSystemScheme([] { return std::optional<Theme::Scheme>(); });
    // An empty answer changes nothing that could be waited for, so a short pause gives a wrong
    // change the time to show.
    QTest::qWait(20);
    EXPECT_EQ(Theme::systemScheme(), Theme::Scheme::dark);
    // Besides checking the way back from dark, this returns the system scheme to light for the
    // tests that follow.
    Theme::askSystemScheme([] { return std::optional<Theme::Scheme>(Theme::Scheme::light); });
    EXPECT_TRUE(QTest::qWaitFor([] { return !paletteIsDark(QApplication::palette()); }));
    Theme::apply(QStringLiteral("light"));
}

TEST(Theme, ToneFollowsTheApplicationAppearance)
{
    Theme::apply(QStringLiteral("light"));
    QLabel label(QStringLiteral("x"));
    Theme::setTone(&label, NamedColor::tertiary);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), Colors::value(NamedColor::tertiary, false));

    // The tone was set under light and is not set again: the label has to take the dark value of
    // the same named colour by itself.
    Theme::apply(QStringLiteral("dark"));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(paletteIsDark(QApplication::palette()));
    EXPECT_TRUE(paletteIsDark(label.palette()));
    EXPECT_EQ(label.palette().color(QPalette::WindowText), Colors::value(NamedColor::tertiary, true));

    // A second tone on the same role replaces the first.
    Theme::setTone(&label, NamedColor::red);
    Theme::apply(QStringLiteral("light"));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), Colors::value(NamedColor::red, false));
}

TEST(Theme, TonedTextIsDrawnInItsToneOnEveryBackground)
{
    // The pixels, not the palette: a label on a Base background (the detail area, lists) draws
    // in the role contrasting with Base unless the tone fixes which role it draws with.
    Theme::apply(QStringLiteral("light"));
    const QColor tone = Colors::value(NamedColor::red, false);
    for (const auto background : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        QWidget area;
        area.setAutoFillBackground(true);
        area.setBackgroundRole(background);
        // Full blocks in a large font give solid areas of text colour, so many pixels match the
        // tone exactly instead of being blended at glyph edges.
        auto* label = new QLabel(QStringLiteral("████"), &area);
        label->setFont(Theme::font(TextStyle::title));
        Theme::setTone(label, NamedColor::red);
        area.resize(label->sizeHint() + QSize(8, 8));
        const QImage picture = area.grab().toImage();
        int toned = 0;
        int plain = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // Adds one for each exact match. The line below counts near-black pixels, which is
                // what the light scheme's ordinary text would leave if the label drew with another
                // role.
                toned += c == tone;
                plain += c.lightness() < 80;
            }
        EXPECT_GT(toned, 20) << background;
        EXPECT_EQ(plain, 0) << background;
    }
}

// The colour of a last contact: none is secondary, under 180 days primary, then orange, and red
// from 730 days.
TEST(Colors, RecencyColour)
{
    constexpr double day = 86400.0;
    const Date now = Dates::fromDateTime(QDateTime(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC));
    // Both limits are tested from each side: 179 days is still primary and 180 already orange, 729
    // still orange and 730 already red. A date 90 days ahead has a negative age and counts as
    // recent.
    const std::pair<std::optional<Date>, NamedColor> cases[] = {
        {std::nullopt, NamedColor::secondary},  {now, NamedColor::primary},
        {now - 179 * day, NamedColor::primary}, {now - 180 * day, NamedColor::orange},
        {now - 729 * day, NamedColor::orange},  {now - 730 * day, NamedColor::red},
        {now + 90 * day, NamedColor::primary},
    };
    for (const auto& [date, colour] : cases)
        EXPECT_EQ(Colors::recency(date, now), colour) << (date ? *date : 0);
}

// Every symbol has a glyph the font has, and a design name of its own.
TEST(Symbols, EverySymbolHasAGlyphInTheFontAndAName)
{
    ASSERT_TRUE(Symbols::ensureFont()) << "the Material Icons font is missing (scripts/setup installs it)";
    const QRawFont raw = QRawFont::fromFont(Symbols::font(24));
    ASSERT_TRUE(raw.isValid());
    // Qt substitutes another family when the one asked for is missing; without this check the
    // glyph tests below could be asking the wrong font.
    ASSERT_EQ(raw.familyName(), Symbols::family);
    QSet<QString> names;
    // Relies on the symbols being numbered from 0 to symbolCount - 1 without gaps.
    for (int i = 0; i < symbolCount; ++i) {
        const Symbol symbol = Symbol(i);
        const QString name = symbolName(symbol);
        EXPECT_FALSE(name.isEmpty()) << i;
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names.insert(name);
        const QString g = Symbols::glyph(symbol);
        // Guards the g.at(0) below, and requires each glyph to be a single UTF-16 unit.
        ASSERT_EQ(g.size(), 1);
        EXPECT_TRUE(raw.supportsCharacter(g.at(0))) << name.toStdString();
    }
}

TEST(Symbols, PixmapIsTintedInTheGivenColour)
{
    const QImage img = Symbols::pixmap(Symbol::lockFill, QColor(255, 0, 0), 32).toImage();
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Skips the background and the soft edges; what is left has to be nearly opaque and
            // clearly red.
            if (c.alpha() > 200) {
                EXPECT_GT(c.red(), 200);
                EXPECT_LT(c.green(), 40);
                ++red;
            }
        }
    // Without a least number of tinted pixels, an empty pixmap would pass the loop above.
    EXPECT_GT(red, 50);
}
