#include "core/lang.h"
#include "screens/legal.h"
#include "screens/legalviewer.h"
#include "screens/termsgate.h"
#include "tests/screens/uitesting.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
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
        EXPECT_TRUE(QTest::qWaitForWindowExposed(gate));
    }
};

} // namespace

class TermsGateTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { Lang::forceForTesting(GetParam()); }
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

INSTANTIATE_TEST_SUITE_P(Languages, TermsGateTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Turkish" : "English";
                         });
