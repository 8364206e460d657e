// The add-contacts window while it adds: Cancel, Escape and closing the window stop the save before
// it commits, and nothing is added; while it reads, they stop the reading; a file refused whole
// says that nothing was read.
#include "contacts/addcontacts.h"
#include "core/lang.h"
#include "platform/contactstore.h"
#include "screens/addcontactswindow.h"
#include "tests/common/fixtures.h"
#include "tests/state/modeltesting.h"
#include "window/application.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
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
        s.read = [](const QString&, const std::atomic<bool>&) {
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
        Lang::set(turkish);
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
    Lang::set(false);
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

// Reading can be stopped as well: Cancel, Escape or closing the window stop it and close the window,
// and nothing read is shown.
TEST_F(AddContactsWindowTest, CancelEscapeOrClosingWhileReadingStopTheReading)
{
    struct Case {
        const char* how;
        std::function<void(AddContactsWindow&)> stop;
    };
    const Case cases[] = {
        {"cancel", [](AddContactsWindow& w) { button(w, "cancel")->click(); }},
        {"escape", [](AddContactsWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close", [](AddContactsWindow& w) { w.close(); }},
    };
    Lang::set(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        auto stopped = std::make_shared<std::atomic<bool>>(false);
        AddContactsWindow::Services s = services();
        // A read that lasts until it is stopped.
        s.read = [stopped](const QString&, const std::atomic<bool>& cancel) -> VCard::Cards {
            while (!cancel)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            *stopped = true;
            throw VCardError(VCardError::Kind::stopped);
        };
        AddContactsWindow window(QStringLiteral("kisiler.vcf"), s);
        window.show();
        ASSERT_EQ(window.phase(), AddContactsWindow::Phase::reading);
        ASSERT_TRUE(button(window, "cancel"));
        EXPECT_EQ(button(window, "cancel")->text(), QStringLiteral("Cancel"));
        c.stop(window);
        EXPECT_FALSE(window.isVisible());
        ASSERT_TRUE(waitFor([&] { return bool(*stopped); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(window.phase(), AddContactsWindow::Phase::reading);
        EXPECT_TRUE(window.cards().isEmpty());
    }
}

// A file refused whole says that nothing of it was read, and why, in both languages.
TEST_F(AddContactsWindowTest, ARefusedFileSaysNothingWasRead)
{
    Fixtures::Scratch scratch;
    const QString path = scratch.path(QStringLiteral("large.vcf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A hole of 1.5 GB: refused before a byte of it is read.
    ASSERT_TRUE(QFile::resize(path, qint64(1536) << 20));
    struct Case {
        bool turkish;
        QString failure;
    };
    const Case cases[] = {
        {false, QStringLiteral("Couldn't read the file: The file is too large for a vCard file at 1536 MB (at most "
                               "1024 MB is read), so nothing was read from it.")},
        {true, QStringLiteral("Dosya okunamadı: Dosya 1536 MB ile bir kartvizit dosyası için çok büyük (en çok 1024 "
                              "MB okunur); dosyadan hiçbir şey okunmadı.")},
    };
    for (const Case& c : cases) {
        Lang::set(c.turkish);
        AddContactsWindow window(path, KorvaloApp::services().addContacts);
        window.show();
        ASSERT_TRUE(waitFor([&] { return window.phase() == AddContactsWindow::Phase::failed; }));
        EXPECT_EQ(text(window, "failure"), c.failure);
    }
    // Cards that would take far more memory than the file justifies: none is kept, and the text
    // says so rather than where the reading ended.
    Lang::set(false);
    EXPECT_EQ(VCardError(VCardError::Kind::tooMuch, 5).description(),
              QStringLiteral("The file's cards hold far more data than an address book does (the limit was passed "
                             "at card 5), so no card was taken from it."));
    Lang::set(true);
    EXPECT_EQ(VCardError(VCardError::Kind::tooMuch, 5).description(),
              QStringLiteral("Dosyadaki kartlar bir rehberin tutabileceğinden çok daha fazla veri taşıyor (sınır 5. "
                             "kartta aşıldı); dosyadan hiçbir kart alınmadı."));
    Lang::set(false);
}
