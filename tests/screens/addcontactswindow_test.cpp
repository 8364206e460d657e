// The add-contacts window while it adds: Cancel, Escape and closing the window stop the save before
// it commits, and nothing is added.
#include "contacts/addcontacts.h"
#include "core/lang.h"
#include "platform/contactstore.h"
#include "screens/addcontactswindow.h"
#include "tests/common/fixtures.h"
#include "tests/state/modeltesting.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <thread>

using ModelTesting::waitFor;

namespace {

struct AddContactsWindowTest : ::testing::Test {
    Fixtures::RelocatedHome home;

    void SetUp() override
    {
        Fixtures::run(
            QStringLiteral("addressbook.py"),
            {home.addressBook, QStringLiteral("--recipe-json"),
             QStringLiteral(R"({"main": [{"uid": "A:ABPerson", "first": "Ali", "phones": ["0532 111 22 33"]}]})")});
    }

    static qsizetype stored()
    {
        return ContactStore::contacts({ContactKey::givenName, std::nullopt, std::nullopt, false}).size();
    }

    // Reads two cards; adds them with the real save, which starts only once the user has stopped
    // it, so that the stop always comes while the save runs.
    static AddContactsWindow::Services services()
    {
        AddContactsWindow::Services s;
        s.read = [](const QString&) {
            QList<Contact> cards(2);
            cards[0].givenName = QStringLiteral("Zeynep");
            cards[1].givenName = QStringLiteral("Mehmet");
            return cards;
        };
        s.add = [](QList<Contact> cards, const std::atomic<bool>& cancel) {
            for (int i = 0; i < 2000 && !cancel; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return AddContacts::add(std::move(cards), &cancel);
        };
        return s;
    }

    static QString text(const QWidget& w, const char* name)
    {
        const auto* l = w.findChild<QLabel*>(QLatin1String(name));
        return l ? l->text() : QString();
    }
    // The shown button of that name: the body of an earlier phase may still wait for its deletion.
    static QPushButton* button(const QWidget& w, const char* name)
    {
        for (QPushButton* b : w.findChildren<QPushButton*>(QLatin1String(name)))
            if (b->isVisibleTo(&w))
                return b;
        return nullptr;
    }
};

} // namespace

TEST_F(AddContactsWindowTest, CancelStopsTheSaveAndSaysNothingWasAdded)
{
    for (const bool turkish : {false, true}) {
        Lang::forceForTesting(turkish);
        AddContactsWindow window(QStringLiteral("kisiler.vcf"), services());
        window.show();
        ASSERT_TRUE(waitFor([&] { return window.phase() == AddContactsWindow::Phase::ready; }));
        button(window, "add")->click();
        ASSERT_EQ(window.phase(), AddContactsWindow::Phase::adding);
        QPushButton* cancel = button(window, "cancel");
        ASSERT_TRUE(cancel);
        EXPECT_EQ(cancel->text(), turkish ? QStringLiteral("Vazgeç") : QStringLiteral("Cancel"));
        cancel->click();
        ASSERT_TRUE(waitFor([&] { return window.phase() != AddContactsWindow::Phase::adding; }));
        EXPECT_EQ(window.phase(), AddContactsWindow::Phase::cancelled);
        EXPECT_EQ(text(window, "result"),
                  turkish ? QStringLiteral("Ekleme durduruldu; rehberine hiçbir kişi eklenmedi.")
                          : QStringLiteral("Adding was stopped; no contact was added to your address book."));
        EXPECT_EQ(stored(), 1);
    }
    Lang::forceForTesting(false);
}

TEST_F(AddContactsWindowTest, EscapeStopsAndClosingStopsThenCloses)
{
    {
        AddContactsWindow window(QStringLiteral("kisiler.vcf"), services());
        window.show();
        ASSERT_TRUE(waitFor([&] { return window.phase() == AddContactsWindow::Phase::ready; }));
        button(window, "add")->click();
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_TRUE(window.isVisible());
        ASSERT_TRUE(waitFor([&] { return window.phase() == AddContactsWindow::Phase::cancelled; }));
        EXPECT_TRUE(window.isVisible());
    }
    AddContactsWindow window(QStringLiteral("kisiler.vcf"), services());
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.phase() == AddContactsWindow::Phase::ready; }));
    button(window, "add")->click();
    window.close();
    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));
    EXPECT_EQ(window.phase(), AddContactsWindow::Phase::cancelled);
    EXPECT_EQ(stored(), 1);
}
