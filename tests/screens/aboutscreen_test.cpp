/*
 * Checks the about screen by what it displays: the screen tests build an AboutScreen from the
 * application's services and search its labels and buttons for given texts, while the last test
 * calls the static linkLabel directly. The texts depend on the language and the application
 * version, which are process-wide, so both have to be set before the screen under test is
 * constructed.
 */
#include "core/lang.h"
#include "screens/aboutscreen.h"
#include "screens/legal.h"
#include "screens/legalviewer.h"
#include "tests/screens/uitesting.h"
#include "widgets/colors.h"
#include "window/application.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

using UiTesting::button;
using UiTesting::showsText;

TEST(AboutScreen, VersionAndTermsVersion)
{
    Lang::set(false);
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    AboutScreen about(KorvaloApp::services().about);
    EXPECT_TRUE(showsText(&about, QStringLiteral("Version 0.1.0")));
    EXPECT_TRUE(showsText(&about, QStringLiteral("Version you accepted: 1.1. The lists")));
    EXPECT_TRUE(showsText(&about, QStringLiteral("All records are read on this computer.")));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));

    QCoreApplication::setApplicationVersion(QString());
    Lang::set(true);
    AboutScreen empty(KorvaloApp::services().about);
    // Compares the whole label text, trailing space included, so a version left over from the
    // first screen would not pass.
    bool bare = false;
    for (QLabel* l : empty.findChildren<QLabel*>())
        bare |= l->text() == QStringLiteral("Sürüm ");
    EXPECT_TRUE(bare);
}

TEST(AboutScreen, LegalTextsOpenAndCloseAgain)
{
    Lang::set(false);
    QWidget window;
    auto* about = new AboutScreen(KorvaloApp::services().about, &window);
    window.show();
    // The second round proves that closing the text leaves the screen able to open it again.
    for (int round = 0; round < 2; ++round) {
        button(about, QStringLiteral("Terms of Use"))->click();
        ASSERT_TRUE(about->legalText());
        EXPECT_TRUE(showsText(about->legalText(), QStringLiteral("Version 1.1")));
        EXPECT_TRUE(showsText(about->legalText(), QStringLiteral("1. Acceptance")));
        about->legalText()->reject();
        // Runs the event loop for up to 2000 ms until legalText() is null; without the wait, the
        // next round could find the old dialog still there.
        QTRY_VERIFY_WITH_TIMEOUT(!about->legalText(), 2000);
    }
    button(about, QStringLiteral("Privacy Policy"))->click();
    ASSERT_TRUE(about->legalText());
    EXPECT_TRUE(showsText(about->legalText(), QStringLiteral("1. Summary")));
}

TEST(AboutScreen, ProductsSectionFollowsTheList)
{
    Lang::set(true);
    {
        // With no products the heading must be absent, even though a developer name is given.
        AboutScreen none(KorvaloApp::services().about, nullptr, {}, QStringLiteral("Vantrell"));
        EXPECT_FALSE(showsText(&none, QStringLiteral("Projeler ve Uygulamalar")));
    }
    const QList<ProjectInfo> products = {
        {QStringLiteral("Alfa"), QStringLiteral("Türkçe özet"), QStringLiteral("English summary"),
         QStringLiteral("https://alfa.example/app"), true},
        {QStringLiteral("Beta"), QStringLiteral("Beta özet"), QStringLiteral("Beta summary"), std::nullopt, false},
    };
    AboutScreen about(KorvaloApp::services().about, nullptr, products, QStringLiteral("Vantrell"));
    EXPECT_TRUE(showsText(&about, QStringLiteral("Projeler ve Uygulamalar")));
    EXPECT_TRUE(showsText(&about, QStringLiteral("Vantrell tarafından geliştirilen diğer işler")));
    EXPECT_TRUE(showsText(&about, QStringLiteral("Türkçe özet")));
    // Turkish is active, so the other language's summary of the same entry must stay out.
    EXPECT_FALSE(showsText(&about, QStringLiteral("English summary")));
    EXPECT_TRUE(button(&about, QStringLiteral("alfa.example")));
    for (QLabel* l : about.findChildren<QLabel*>()) {
        if (l->text() == QStringLiteral("Yayında")) {
            EXPECT_EQ(l->palette().color(QPalette::WindowText), Colors::of(NamedColor::green, l));
        }
        if (l->text() == QStringLiteral("Yakında")) {
            EXPECT_EQ(l->palette().color(QPalette::WindowText), Colors::of(NamedColor::orange, l));
        }
    }
    // The loop above also passes when no label matches, so this confirms that the text is there.
    EXPECT_TRUE(showsText(&about, QStringLiteral("Yakında")));

    // The same products with an empty name: the line crediting the developer is dropped.
    AboutScreen anonymous(KorvaloApp::services().about, nullptr, products, QString());
    EXPECT_FALSE(showsText(&anonymous, QStringLiteral("tarafından geliştirilen")));
}

TEST(AboutScreen, LinkLabels)
{
    EXPECT_EQ(AboutScreen::linkLabel(QStringLiteral("https://korvalo.app/en/")), QStringLiteral("korvalo.app"));
    // A valid address without a host gets the generic label.
    EXPECT_EQ(AboutScreen::linkLabel(QStringLiteral("mailto:someone")), QStringLiteral("Site"));
    // The space makes the host invalid, so there is no label at all, as with an empty or absent
    // link.
    EXPECT_EQ(AboutScreen::linkLabel(QStringLiteral("http://a b")), std::nullopt);
    EXPECT_EQ(AboutScreen::linkLabel(QString()), std::nullopt);
    EXPECT_EQ(AboutScreen::linkLabel(std::nullopt), std::nullopt);
}
