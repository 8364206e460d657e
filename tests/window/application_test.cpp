/*
 * Checks what is decided around opening the main window: what the command line asks for, whether
 * the display answers, and how large the window may be on its screen. Arguments and a made-up
 * environment go through KorvaloApp::invocation, which either settles an exit status with a
 * message or lets the start go on; then reachDisplay judges the display. Sizes are tested first as
 * plain arithmetic in fitWindow, then on a real MainWindow through showFitted. Messages depend on
 * the process-wide language, so tests set it before they compare text.
 */
#include "core/lang.h"
#include "tests/common/fixtures.h"
#include "tests/state/modeltesting.h"
#include "tests/window/windowtesting.h"
#include "testsupport/memorynotificationcenter.h"
#include "window/application.h"
#include "window/mainwindow.h"

#include <gtest/gtest.h>

namespace {

// Builds an environment from NAME=value strings, starting from an empty one so that nothing of the
// test process's own variables gets in. The split is at the first equals sign and the rest is kept
// whole: "QT_QPA_PLATFORM=wayland;offscreen:size=800x600" yields the value
// "wayland;offscreen:size=800x600". "DISPLAY=" yields an empty value, which the cases below treat
// like no display.
QProcessEnvironment environment(const QStringList& variables)
{
    QProcessEnvironment env;
    for (const QString& v : variables)
        env.insert(v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
    return env;
}

} // namespace

TEST(Invocation, AnswersTheCommandLineBeforeAnyWindow)
{
    Lang::set(false);
    const QStringList display{QStringLiteral("DISPLAY=:0")};
    const QStringList none;
    struct Case {
        QStringList arguments;
        QStringList environment;
        // nullopt lets the start go on; 0 follows help or version, 2 a mistake in the arguments, 1
        // a missing display.
        std::optional<int> exit;
        const char* message; // a part of what is printed; nullptr: nothing
        // The file as a local path: a file URL is decoded, so %20 becomes a space. It stays
        // nullopt whenever an exit status is set, even if a file was named.
        std::optional<QString> addContacts;
    };
    // The cases also fix the order of judgement: options are read before the display is looked
    // for, so help gives 0 and an unknown option 2 even with an empty environment, while a valid
    // --add-contacts without a display gives 1.
    const QList<Case> cases{
        {{}, display, std::nullopt, nullptr, std::nullopt},
        // Qt's own options pass through to the application, which takes them.
        {{QStringLiteral("-platform"), QStringLiteral("offscreen")}, none, std::nullopt, nullptr, std::nullopt},
        {{QStringLiteral("-style"), QStringLiteral("Fusion"), QStringLiteral("-reverse")},
         display,
         std::nullopt,
         nullptr,
         std::nullopt},
        {{QStringLiteral("--add-contacts"), QStringLiteral("/tmp/a b.vcf")},
         display,
         std::nullopt,
         nullptr,
         QStringLiteral("/tmp/a b.vcf")},
        {{QStringLiteral("--add-contacts"), QStringLiteral("file:///tmp/a%20b.vcf")},
         display,
         std::nullopt,
         nullptr,
         QStringLiteral("/tmp/a b.vcf")},
        // --help and --version need no display.
        {{QStringLiteral("--help")}, none, 0, "Usage: korvalo [options]", std::nullopt},
        {{QStringLiteral("--help")}, none, 0, "--add-contacts <file>", std::nullopt},
        {{QStringLiteral("-h")}, none, 0, "Shows the version.", std::nullopt},
        {{QStringLiteral("--version")}, none, 0, "Korvalo ", std::nullopt},
        // A mistake is named, with or without a display.
        {{QStringLiteral("--bogus")},
         none,
         2,
         "korvalo: unknown option: --bogus\nFor the options: korvalo --help\n",
         std::nullopt},
        {{QStringLiteral("--bogus")}, display, 2, "unknown option: --bogus", std::nullopt},
        // Named as typed: a single dash's word is one option to the parser, not two letters.
        {{QStringLiteral("-hv")}, none, 2, "korvalo: unknown option: -hv\n", std::nullopt},
        {{QStringLiteral("-x")}, none, 2, "korvalo: unknown option: -x\n", std::nullopt},
        {{QStringLiteral("--bogus=1")}, none, 2, "korvalo: unknown option: --bogus\n", std::nullopt},
        {{QStringLiteral("--add-contacts")}, display, 2, "korvalo: --add-contacts needs a vCard file.", std::nullopt},
        {{QStringLiteral("--add-contacts"), QString()}, display, 2, "--add-contacts needs a vCard file.", std::nullopt},
        {{QStringLiteral("cards.vcf")}, display, 2, "unexpected argument: cards.vcf", std::nullopt},
        // No display, and no platform that needs none: one line, status 1.
        {{}, none, 1, "korvalo: can't open a window: there is no display", std::nullopt},
        {{}, {QStringLiteral("DISPLAY=")}, 1, "no display", std::nullopt},
        {{}, {QStringLiteral("QT_QPA_PLATFORM=xcb")}, 1, "no display", std::nullopt},
        {{QStringLiteral("--add-contacts"), QStringLiteral("a.vcf")}, none, 1, "no display", std::nullopt},
        {{}, {QStringLiteral("WAYLAND_DISPLAY=wayland-0")}, std::nullopt, nullptr, std::nullopt},
        // A display named on the command line is one, whether it answers or not (reachDisplay).
        {{QStringLiteral("-display"), QStringLiteral(":7391")}, none, std::nullopt, nullptr, std::nullopt},
        {{}, {QStringLiteral("QT_QPA_PLATFORM=offscreen")}, std::nullopt, nullptr, std::nullopt},
        {{}, {QStringLiteral("QT_QPA_PLATFORM=wayland;offscreen:size=800x600")}, std::nullopt, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.arguments.join(QLatin1Char(' ')) + QStringLiteral(" with ") +
                             c.environment.join(QLatin1Char(' ')))
                         .toStdString());
        const KorvaloApp::Invocation got =
            KorvaloApp::invocation(QStringList{QStringLiteral("korvalo")} + c.arguments, environment(c.environment));
        EXPECT_EQ(got.exit, c.exit);
        if (c.message) {
            // A part is enough here, so two cases can look for different pieces of the same help
            // text.
            EXPECT_TRUE(got.message.contains(QString::fromUtf8(c.message))) << got.message.toStdString();
        } else {
            EXPECT_EQ(got.message, QString());
        }
        // One line break, at the end of the only line; mistakes in the arguments may add a second
        // line that points to the help.
        if (c.exit == 1) {
            EXPECT_EQ(got.message.count(QLatin1Char('\n')), 1);
        }
        EXPECT_EQ(got.addContacts, c.addContacts);
    }
    // Qt's options are not the user's: the help does not list them.
    EXPECT_FALSE(KorvaloApp::invocation({QStringLiteral("korvalo"), QStringLiteral("--help")}, {})
                     .message.contains(QStringLiteral("platform")));
    // The message is put together in the language set at the time of the call, so switching to
    // Turkish changes the next answer; English is put back for later tests.
    Lang::set(true);
    EXPECT_TRUE(KorvaloApp::invocation({QStringLiteral("korvalo"), QStringLiteral("--bogus")}, {})
                    .message.startsWith(QStringLiteral("korvalo: bilinmeyen seçenek: --bogus\n")));
    Lang::set(false);
}

// A display the command line or the environment names, judged before Qt would abort on it: the
// reason in one line where none answers, else the platform to start on.
TEST(Invocation, SaysWhichDisplayDoesNotAnswer)
{
    Lang::set(false);
    const Fixtures::Scratch scratch;
    // The test creates nothing at this path, so no compositor can answer there.
    const QString gone = scratch.path(QStringLiteral("wayland-gone"));
    struct Case {
        QStringList arguments;
        QStringList environment;
        const char* failure; // a part of the line; nullptr: the window may open
    };
    // The command line goes before the environment: with -display :7391 and DISPLAY=:7392 the line
    // names :7391. The platform decides which variable counts, so wayland asks for WAYLAND_DISPLAY
    // although DISPLAY is set, and xcb the other way round. Offscreen needs no display, so even
    // one that does not answer is no failure.
    const QList<Case> cases{
        {{QStringLiteral("-display"), QStringLiteral(":7391")}, {}, "the display DISPLAY=:7391 does not answer"},
        {{}, {QStringLiteral("DISPLAY=:7391")}, "the display DISPLAY=:7391 does not answer"},
        {{QStringLiteral("-display"), QStringLiteral(":7391")},
         {QStringLiteral("DISPLAY=:7392")},
         "the display DISPLAY=:7391 does not answer"},
        {{}, {QStringLiteral("WAYLAND_DISPLAY=") + gone}, "WAYLAND_DISPLAY="},
        {{QStringLiteral("-platform"), QStringLiteral("wayland")},
         {QStringLiteral("DISPLAY=:7391")},
         "WAYLAND_DISPLAY is not set"},
        {{QStringLiteral("-platform"), QStringLiteral("xcb")},
         {QStringLiteral("WAYLAND_DISPLAY=") + gone},
         "DISPLAY is not set"},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-display"),
          QStringLiteral(":7391")},
         {},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.arguments.join(QLatin1Char(' ')) + QStringLiteral(" with ") +
                             c.environment.join(QLatin1Char(' ')))
                         .toStdString());
        const QProcessEnvironment env = environment(c.environment);
        // The same environment goes to both steps, and reachDisplay is asked only when the
        // invocation has not already settled on an exit status.
        const KorvaloApp::Invocation asked =
            KorvaloApp::invocation(QStringList{QStringLiteral("korvalo")} + c.arguments, env);
        // Either the command line's judgement or the display's says it, in one line.
        const QString failure = asked.exit ? asked.message : KorvaloApp::reachDisplay(asked, env).failure;
        if (c.failure) {
            EXPECT_TRUE(failure.contains(QString::fromUtf8(c.failure))) << failure.toStdString();
            EXPECT_EQ(failure.count(QLatin1Char('\n')), 1) << failure.toStdString();
        } else {
            // Where the window may open, neither step may object: no exit status from the first
            // and an empty failure from the second.
            EXPECT_EQ(asked.exit, std::nullopt);
            EXPECT_EQ(failure, QString());
        }
    }
}

TEST(WindowFit, KeepsTheDefaultWhereItFitsAndFillsASmallerScreen)
{
    const QSize wanted(1360, 840);
    const QSize minimum(1240, 740);
    struct Case {
        QRect available;
        QSize size;
        QSize minimum;
        bool maximized;
    };
    // The room is the available area less 16 in width and 48 in height for the frame. 1366x741
    // leaves 1350x693: the size is cut to that and the minimum's height drops from 740 to 693,
    // while its width of 1240 still fits. 1440x860 leaves 1424x812, so only the height is cut. A
    // cut in either direction also asks for a maximized window; 1376x888 leaves exactly 1360x840
    // and does not.
    const QList<Case> cases{
        {QRect(0, 0, 1920, 1048), wanted, minimum, false},
        {QRect(1920, 0, 2560, 1410), wanted, minimum, false}, // a second screen
        {QRect(0, 0, 1376, 888), wanted, minimum, false},     // exactly room for the frame
        {QRect(0, 27, 1366, 741), QSize(1350, 693), QSize(1240, 693), true},
        {QRect(0, 0, 1440, 860), QSize(1360, 812), minimum, true},
        {QRect(0, 0, 1024, 1024), QSize(1008, 840), QSize(1008, 740), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.available.width()).arg(c.available.height()).toStdString());
        const KorvaloApp::WindowFit fit = KorvaloApp::fitWindow(wanted, minimum, c.available);
        EXPECT_EQ(fit.size, c.size);
        EXPECT_EQ(fit.minimum, c.minimum);
        EXPECT_EQ(fit.maximized, c.maximized);
    }
}

TEST(WindowFit, TheMainWindowFitsASmallScreenWhole)
{
    Lang::set(false);
    // Cleared settings keep values left by earlier tests from influencing the window built here.
    Fixtures::clearSettings();
    // Harness, model and reminders are declared outside the loop, so they outlive each window
    // built on them.
    ModelTesting::Harness h;
    Model model(h.services());
    MemoryNotificationCenter reminders;
    struct Case {
        QRect available;
        bool whole; // the default size
    };
    for (const Case& c : {Case{QRect(0, 27, 1366, 741), false}, Case{QRect(0, 0, 1920, 1048), true}}) {
        SCOPED_TRACE(c.available.height());
        MainWindow window(model, WindowTesting::services(reminders));
        // Read before showFitted, which may change it; this is the default size the large screen
        // has to keep.
        const QSize wanted = window.size();
        KorvaloApp::showFitted(window, c.available);
        // The same allowance for the frame as in the arithmetic cases: 1366x741 leaves 1350x693.
        const QSize room = c.available.size() - QSize(16, 48);
        // The hint is what the window's own content asks for, so this fails when the widgets
        // inside need more than the room, even if fitWindow's numbers are right.
        EXPECT_LE(window.minimumSizeHint().height(), room.height());
        EXPECT_LE(window.minimumSizeHint().width(), room.width());
        EXPECT_EQ(window.isMaximized(), !c.whole);
        if (c.whole) {
            // Compared only on the large screen, since the size of a maximized window is not the
            // one it was built with.
            EXPECT_EQ(window.size(), wanted);
        }
    }
}
