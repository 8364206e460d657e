// The add-contacts window while it adds: Cancel, Escape and closing the window stop the save before
// it commits, and nothing is added; while it reads, they stop the reading; a file refused whole
// says that nothing was read.
#include "contacts/addcontacts.h"
#include "contacts/restore.h"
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
        s.held = [] { return Restore::held(); };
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

// A file with cards the address book already holds (by a number or an address, else by the name,
// as a restore judges them) says how many before anything is added, in both languages, and offers
// the missing ones alone; a card with neither counts as neither.
TEST_F(AddContactsWindowTest, SaysHowManyCardsAreAlreadyThereAndOffersTheMissingOnes)
{
    const auto card = [](const char* given, const char* phone) {
        Contact c;
        c.givenName = QString::fromUtf8(given);
        if (phone)
            c.phoneNumbers.append({QStringLiteral("_$!<Mobile>!$_"), QString::fromUtf8(phone), {}});
        return c;
    };
    AddContactsWindow::Services s = KorvaloApp::services().addContacts;
    s.read = [card](const QString&, const std::atomic<bool>&) {
        VCard::Cards read;
        read.cards = {card("Ali Veli", "05321112233"), card("ALİ", nullptr), card("Zeynep", "0555 000 00 01"),
                      card("Mehmet", nullptr), card("", nullptr)};
        return read;
    };
    struct Case {
        bool turkish;
        const char* held;
        const char* all;
        const char* missing;
    };
    const Case cases[] = {
        {true,
         "Bu kişilerden 2 tanesi rehberinde zaten var (aynı numara, e-posta adresi ya da ad); eklenirlerse her biri "
         "ikinci bir kart olur.",
         "Tümünü ekle (5)", "Eksik 2 kişiyi ekle"},
        {false,
         "2 of these contacts are already in your address book (the same number, e-mail address or name); added "
         "again, each gets a second card.",
         "Add all (5)", "Add the 2 missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turkish ? "Turkish" : "English");
        Lang::set(c.turkish);
        AddContactsWindow window(QStringLiteral("kisiler.vcf"), s);
        window.show();
        ASSERT_TRUE(waitFor([&] { return window.phase() == AddContactsWindow::Phase::ready; }));
        EXPECT_EQ(window.heldCount(), 2);
        EXPECT_EQ(text(window, "held"), QString::fromUtf8(c.held));
        ASSERT_TRUE(button(window, "add"));
        EXPECT_EQ(button(window, "add")->text(), QString::fromUtf8(c.all));
        ASSERT_TRUE(button(window, "addMissing"));
        EXPECT_EQ(button(window, "addMissing")->text(), QString::fromUtf8(c.missing));
        if (c.turkish)
            continue;
        button(window, "addMissing")->click();
        ASSERT_TRUE(waitFor([&] { return window.phase() == AddContactsWindow::Phase::added; }));
        EXPECT_EQ(text(window, "result"),
                  QStringLiteral("2 contacts were added to your address book. Click Refresh in Korvalo to see them."));
    }
    EXPECT_EQ(stored(), 3);

    // The same file again: now all but the card without a name or number are there.
    AddContactsWindow again(QStringLiteral("kisiler.vcf"), s);
    again.show();
    ASSERT_TRUE(waitFor([&] { return again.phase() == AddContactsWindow::Phase::ready; }));
    EXPECT_EQ(text(again, "held"), QStringLiteral("4 of these contacts are already in your address book (the same "
                                                  "number, e-mail address or name); added again, each gets a second "
                                                  "card."));
    EXPECT_FALSE(button(again, "addMissing"));
    EXPECT_EQ(button(again, "add")->text(), QStringLiteral("Add all (5)"));

    // An address book that cannot be read: the cards are offered, with why they were not compared.
    s.held = []() -> Restore::Index { throw ContactStoreError(ContactStoreError::noStore, QString()); };
    AddContactsWindow unknown(QStringLiteral("kisiler.vcf"), s);
    unknown.show();
    ASSERT_TRUE(waitFor([&] { return unknown.phase() == AddContactsWindow::Phase::ready; }));
    EXPECT_TRUE(text(unknown, "held")
                    .startsWith(QStringLiteral("The contacts couldn't be compared with your address book, so which of "
                                               "them are already there isn't known: ")))
        << text(unknown, "held").toStdString();
    EXPECT_FALSE(button(unknown, "addMissing"));
    EXPECT_EQ(button(unknown, "add")->text(), QStringLiteral("Add 5 contacts"));
    Lang::set(false);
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
