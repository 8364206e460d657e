#include "core/lang.h"
#include "screens/legal.h"
#include "screens/legalviewer.h"
#include "screens/termsgate.h"
#include "tests/screens/uitesting.h"
#include "widgets/sheet.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDialog>
#include <QScreen>
#include <QTest>

using UiTesting::button;
using UiTesting::showsText;

namespace {

struct Gate {
    int accepted = 0;
    int quit = 0;
    std::optional<QString> failure; // what accepting answers
    QWidget window;
    TermsGate* gate;

    Gate()
        : gate(new TermsGate(
              [this] {
                  ++accepted;
                  return failure;
              },
              &window, [this] { ++quit; }))
    {
        window.resize(800, 600);
        window.show();
        gate->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(gate, 20000));
    }
};

} // namespace

class TermsGateTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { Lang::set(GetParam()); }
};

TEST_P(TermsGateTest, EscapeAndCloseLeaveItOpen)
{
    Gate g;
    QTest::keyClick(g.gate, Qt::Key_Escape);
    EXPECT_TRUE(g.gate->isVisible());
    g.gate->reject();
    EXPECT_TRUE(g.gate->isVisible());
    EXPECT_FALSE(g.gate->close());
    EXPECT_TRUE(g.gate->isVisible());
    EXPECT_FALSE(g.gate->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(g.accepted, 0);
    EXPECT_EQ(g.quit, 0);
}

TEST_P(TermsGateTest, ReturnAccepts)
{
    Gate g;
    QTest::keyClick(g.gate, Qt::Key_Return);
    EXPECT_EQ(g.accepted, 1);
    EXPECT_EQ(g.quit, 0);
    EXPECT_FALSE(g.gate->isVisible());
}

// An acceptance that could not be stored keeps the gate, which says why; a later one that is
// stored ends it.
TEST_P(TermsGateTest, AcceptanceNotStoredKeepsTheGateAndSaysWhy)
{
    Gate g;
    g.failure = QStringLiteral("The setting could not be saved: /x/Korvalo.conf can't be written.");
    QPushButton* agree = button(g.gate, L("Okudum, kabul ediyorum", "I've read and accept"));
    ASSERT_TRUE(agree);
    agree->click();
    EXPECT_EQ(g.accepted, 1);
    EXPECT_TRUE(g.gate->isVisible());
    EXPECT_TRUE(showsText(g.gate, *g.failure));
    g.failure.reset();
    agree->click();
    EXPECT_EQ(g.accepted, 2);
    EXPECT_FALSE(g.gate->isVisible());
}

TEST_P(TermsGateTest, DeclineQuitsWithoutAccepting)
{
    Gate g;
    QPushButton* decline = button(g.gate, L("Kabul etmiyorum, çık", "I don't accept, quit"));
    ASSERT_TRUE(decline);
    decline->click();
    EXPECT_EQ(g.quit, 1);
    EXPECT_EQ(g.accepted, 0);
}

TEST_P(TermsGateTest, ReadingShowsTheTextsInTheInterfaceLanguageAndReturns)
{
    Gate g;
    button(g.gate, L("Kullanım Şartları'nı oku", "Read the Terms of Use"))->click();
    ASSERT_TRUE(g.gate->showing());
    EXPECT_TRUE(showsText(g.gate->showing(),
                          GetParam() ? QStringLiteral("Kullanım Şartları") : QStringLiteral("Terms of Use")));
    EXPECT_TRUE(g.gate->showing()->isModal());
    QTest::keyClick(g.gate->showing(), Qt::Key_Return); // Return closes the viewer
    QTRY_VERIFY_WITH_TIMEOUT(!g.gate->showing(), 2000);
    EXPECT_TRUE(g.gate->isVisible());
    EXPECT_EQ(g.accepted, 0);

    button(g.gate, L("Gizlilik Politikası'nı oku", "Read the Privacy Policy"))->click();
    ASSERT_TRUE(g.gate->showing());
    const QString title = GetParam() ? QStringLiteral("Gizlilik Politikası") : QStringLiteral("Privacy Policy");
    EXPECT_TRUE(showsText(g.gate->showing(), title));
    EXPECT_FALSE(showsText(g.gate->showing(),
                           GetParam() ? QStringLiteral("Kullanım Şartları") : QStringLiteral("Terms of Use")));
}

TEST_P(TermsGateTest, EverySummaryPointHasItsText)
{
    Gate g;
    EXPECT_TRUE(showsText(g.gate, L("sürüm ", "version ") + Legal::version));
    EXPECT_TRUE(showsText(g.gate, L("Her silme ve birleştirmeden önce", "Every deletion and merge is preceded by")));
    for (QLabel* l : g.gate->findChildren<QLabel*>()) {
        if (l->objectName() != QLatin1String("appIcon")) {
            EXPECT_FALSE(l->text().trimmed().isEmpty());
        }
    }
}

// The gate, the text opened from it and any sheet over it stand centred over the window, not
// shifted up by a guessed window frame once per sheet.
TEST_P(TermsGateTest, TheGateAndTheSheetsOverItAreCentredOverTheWindow)
{
    // A window without a frame, as on a display without a window manager: nothing to guess from.
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(40, 30, 700, 540);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
    const QPoint middle = window.geometry().center();
    const auto centred = [&middle](const QWidget* w, bool vertically = true) {
        const QPoint off = w->geometry().center() - middle;
        return std::abs(off.x()) <= 1 && (!vertically || std::abs(off.y()) <= 1);
    };
    // Where no window has a frame, Qt's own placement takes one it guesses off each sheet.
    auto* bare = new QDialog(&window, Qt::Dialog | Qt::FramelessWindowHint);
    bare->resize(300, 200);
    Sheet::present(bare);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bare, 20000));
    EXPECT_TRUE(centred(bare)) << bare->geometry().center().y() << " " << middle.y();
    bare->close();

    auto* gate = new TermsGate([] { return std::optional<QString>(); }, &window, [] {});
    Sheet::present(gate);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gate, 20000));
    EXPECT_TRUE(centred(gate)) << gate->geometry().center().y() << " " << middle.y();

    button(gate, L("Kullanım Şartları'nı oku", "Read the Terms of Use"))->click();
    LegalViewer* viewer = gate->showing();
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer, 20000));
    // Taller than the test's screen: it is kept on the screen, at its top.
    EXPECT_TRUE(centred(viewer, false)) << viewer->geometry().center().x() << " " << middle.x();
    EXPECT_GE(viewer->geometry().top(), window.screen()->availableGeometry().top());
    viewer->close();

    auto* sheet = new QDialog(gate);
    sheet->resize(300, 200);
    Sheet::present(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 20000));
    EXPECT_TRUE(centred(sheet)) << sheet->geometry().center().y() << " " << middle.y();
    sheet->close();
}

INSTANTIATE_TEST_SUITE_P(Languages, TermsGateTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Turkish" : "English";
                         });

// Both of the gate's actions are checked where it is made: a decline left out of the wiring would
// otherwise fail only once the user clicks it.
TEST(TermsGateServices, AnActionLeftOutStopsItWhereItIsMade)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TermsGate::Accept accept = [] { return std::optional<QString>(); };
    EXPECT_DEATH(TermsGate({}, nullptr, [] {}), "TermsGate: required service 1 was not handed in");
    EXPECT_DEATH(TermsGate(accept, nullptr, {}), "TermsGate: required service 2 was not handed in");
}
