// The duplicates screen and its merge sheet over a real model and a fixture store: the groups,
// hiding and bringing back, the access panel, the merge preview, the verified backup, the merge
// and the load after it, and the failures that change nothing.
#include "screens/duplicatesscreen.h"

#include "contacts/backupwriter.h"
#include "contacts/cleanuperror.h"
#include "contacts/contactsaccess.h"
#include "core/lang.h"
#include "core/sqlite/sqlite.h"
#include "platform/contactstore.h"
#include "screens/duplicaterows.h"
#include "screens/mergesheet.h"
#include "state/model.h"
#include "tests/screens/contactsheettesting.h"
#include "tests/screens/uitesting.h"
#include "widgets/sheet.h"
#include "window/application.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <future>

using namespace ContactSheetTesting;
using Fixtures::ScopedEnv;
using ModelTesting::waitFor;
using Texts::S;

namespace {

// The ids of the groups the list shows, sorted; none while it is not shown.
QStringList listed(const DuplicatesScreen& view)
{
    QStringList out;
    if (!view.list()->isVisibleTo(&view))
        return out;
    for (int i = 0; i < view.rows()->rowCount(); ++i)
        out << view.rows()->group(i).id;
    out.sort();
    return out;
}

int rowOf(const DuplicatesScreen& view, const QString& id)
{
    for (int i = 0; i < view.rows()->rowCount(); ++i)
        if (view.rows()->group(i).id == id)
            return i;
    ADD_FAILURE() << "no row " << id.toStdString();
    return -1;
}

// Where a group's row lies in the list, scrolled into view.
DuplicateRowDelegate::Layout partsOf(const DuplicatesScreen& view, const QString& id)
{
    const int row = rowOf(view, id);
    const QModelIndex index = view.rows()->index(row);
    // The rows are laid out in batches, over turns of the event loop.
    EXPECT_TRUE(waitFor([&] { return view.list()->visualRect(index).isValid(); }));
    view.list()->scrollTo(index);
    return view.delegate()->layout(view.list()->visualRect(index), row);
}

// Clicks the painted Merge button or hide link of a group's row.
void click(const DuplicatesScreen& view, const QString& id, QRect DuplicateRowDelegate::Layout::*part)
{
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, (partsOf(view, id).*part).center());
}

// Two cards of Ayşe Kaya (the first holds more), Burak and Berk sharing a number, and Kalan alone.
class DuplicatesTest : public ContactsFixture {
  protected:
    static inline const QString ayse = S("A1:ABPerson|A2:ABPerson");
    static inline const QString burak = S("B1:ABPerson|B2:ABPerson");

    void SetUp() override
    {
        start(QStringLiteral(R"({"main": [
            {"uid": "A1:ABPerson", "first": "Ayşe", "last": "Kaya", "created": 600000000,
             "phones": ["0532 111 22 33", "0532 111 22 44"], "emails": ["ayse@example.com"]},
            {"uid": "A2:ABPerson", "first": "Ayşe", "last": "Kaya", "created": 600000000,
             "phones": ["0532 111 22 33"], "emails": ["ayse.kaya@example.com"]},
            {"uid": "B1:ABPerson", "first": "Burak", "created": 600000000, "phones": ["0533 222 33 44"]},
            {"uid": "B2:ABPerson", "first": "Berk", "created": 600000000, "phones": ["0533 222 33 44"]},
            {"uid": "K:ABPerson", "first": "Kalan", "created": 600000000, "phones": ["0534 000 00 00"]}]})"));
        ASSERT_TRUE(waitFor([&] { return model->dupState().kind == Model::DupState::Kind::ready; }));
    }

    QStringList groupIDs() const
    {
        QStringList out;
        for (const DuplicateGroup& g : model->dupGroups())
            out << g.id;
        return out;
    }

    static QStringList rows(const DuplicatesScreen& view) { return listed(view); }

    DuplicateGroup group(const QString& id) const
    {
        for (const DuplicateGroup& g : model->dupGroups())
            if (g.id == id)
                return g;
        ADD_FAILURE() << "no group " << id.toStdString();
        return {};
    }

    QPointer<MergeSheet> openSheet(const QString& id, MergeSheet::Services services = KorvaloApp::services().mergeSheet)
    {
        auto* sheet = new MergeSheet(*model, group(id), std::move(services));
        Sheet::present(sheet);
        return sheet;
    }

    static void confirm(MergeSheet* sheet) { ContactSheetTesting::confirm(sheet, "merge"); }
};

TEST_F(DuplicatesTest, ListsTheGroupsHidesOneAndBringsItBackWithoutALoad)
{
    DuplicatesScreen view(*model, KorvaloApp::services().duplicates);
    view.resize(900, 600);
    view.show();
    EXPECT_EQ(rows(view), (QStringList{ayse, burak}));
    EXPECT_EQ(text(&view, "subtitle"), S("2 groups"));
    const DuplicateGroup& shown = view.rows()->group(rowOf(view, ayse));
    EXPECT_EQ(DuplicatesScreen::caption(shown), S("Same name · 2 cards · shared: 0532 111 22 33"));
    EXPECT_EQ(DuplicatesScreen::cardLine(shown.cards.first()),
              S("• Ayşe Kaya — 0532 111 22 33, 0532 111 22 44 — On this computer"));
    EXPECT_FALSE(view.findChild<QPushButton*>(S("bringBack"))->isVisibleTo(&view));

    click(view, ayse, &DuplicateRowDelegate::Layout::hide);
    ASSERT_TRUE(waitFor([&] { return rows(view) == QStringList{burak}; }));
    EXPECT_FALSE(model->loading());
    EXPECT_EQ(text(&view, "subtitle"), S("1 group"));
    ASSERT_TRUE(view.findChild<QPushButton*>(S("bringBack"))->isVisibleTo(&view));
    EXPECT_EQ(button(&view, "bringBack")->text(), S("Bring back hidden (1)"));

    button(&view, "bringBack")->click();
    ASSERT_TRUE(waitFor([&] { return rows(view) == QStringList{ayse, burak}; }));
    EXPECT_FALSE(view.findChild<QPushButton*>(S("bringBack"))->isVisibleTo(&view));
    EXPECT_FALSE(model->loading());
}

TEST_F(DuplicatesTest, MergeButtonsWaitForALoadAndHideStaysAvailable)
{
    DuplicatesScreen view(*model, KorvaloApp::services().duplicates);
    view.resize(900, 600);
    view.show();
    model->reload();
    ASSERT_TRUE(model->loading());
    // Merge does nothing while the load runs; hiding still does.
    click(view, ayse, &DuplicateRowDelegate::Layout::merge);
    EXPECT_FALSE(view.target());
    EXPECT_FALSE(view.findChild<MergeSheet*>());
    click(view, burak, &DuplicateRowDelegate::Layout::hide);
    ASSERT_TRUE(waitFor([&] { return rows(view) == QStringList{ayse}; }));
    ASSERT_TRUE(waitFor([&] { return !model->loading(); }));
    ASSERT_TRUE(waitFor([&] { return model->dupState().kind == Model::DupState::Kind::ready; }));
    click(view, ayse, &DuplicateRowDelegate::Layout::merge);
    QPointer<MergeSheet> sheet = view.findChild<MergeSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(view.target());
    ASSERT_TRUE(waitFor([&] { return sheet->phase() != MergeSheet::Phase::working; }));
    sheet->close();
    ASSERT_TRUE(waitFor([&] { return !sheet; }));
}

// Every action by the keyboard alone: a group takes the focus, Tab goes on to its Merge button and
// its hide link and out of the list, Enter or Space presses them; each says what it is.
TEST_F(DuplicatesTest, EveryActionWorksByTheKeyboardAndSaysWhatItIs)
{
    DuplicatesScreen::Services hooks = KorvaloApp::services().duplicates;
    QStringList merged;
    hooks.mergeSheet = [&](Model&, const DuplicateGroup& group, QWidget*, std::function<void()> closed) {
        merged << group.id;
        closed();
    };
    DuplicatesScreen view(*model, hooks);
    view.resize(900, 600);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view, 20000));
    ASSERT_EQ(rows(view), (QStringList{ayse, burak}));
    DuplicateList* list = view.list();
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(QApplication::focusWidget(), k, mods);
    };
    // What the focused part is called, as assistive technology reads it.
    const auto focusName = [&] {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
        QAccessibleInterface* child = a ? a->focusChild() : nullptr;
        return child ? child->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name), S("Duplicate groups"));

    // From the header's last button into the list: the first group.
    button(&view, "scanAgain")->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus());
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(list->focusPart(), DuplicateRows::Part::group);
    EXPECT_EQ(focusName(), S("Ayşe Kaya"));
    // Enter on the group itself presses nothing.
    key(Qt::Key_Return);
    EXPECT_TRUE(merged.isEmpty());

    // The next group, its Merge button by Tab, pressed by Space and by Enter.
    key(Qt::Key_Down);
    const QString second = view.rows()->group(1).id;
    key(Qt::Key_Tab);
    EXPECT_EQ(list->focusPart(), DuplicateRows::Part::merge);
    EXPECT_EQ(focusName(), view.rows()->group(1).title() + S(" — Merge…"));
    key(Qt::Key_Space);
    key(Qt::Key_Enter);
    EXPECT_EQ(merged, (QStringList{second, second}));
    // While a load runs Tab passes the Merge button by, and one that had the focus gives it up.
    model->reload();
    ASSERT_TRUE(model->loading());
    EXPECT_EQ(list->focusPart(), DuplicateRows::Part::group);
    key(Qt::Key_Tab);
    EXPECT_EQ(list->focusPart(), DuplicateRows::Part::hide);
    key(Qt::Key_Backtab);
    EXPECT_EQ(list->focusPart(), DuplicateRows::Part::group);
    ASSERT_TRUE(waitFor([&] { return !model->loading(); }));
    ASSERT_TRUE(waitFor([&] { return model->dupState().kind == Model::DupState::Kind::ready; }));

    // Past the hide link Tab leaves the list; Shift+Tab comes back to the hide link.
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    EXPECT_EQ(list->focusPart(), DuplicateRows::Part::hide);
    EXPECT_EQ(focusName(), view.rows()->group(1).title() + S(" — Not duplicates, hide"));
    key(Qt::Key_Tab);
    EXPECT_FALSE(list->hasFocus());
    key(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(list->hasFocus());
    EXPECT_EQ(list->focusPart(), DuplicateRows::Part::hide);
    // Enter hides the group; the focus stays in the list, on the group left.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return rows(view).size() == 1; }));
    EXPECT_FALSE(rows(view).contains(second));
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(list->focusPart(), DuplicateRows::Part::group);
    EXPECT_EQ(merged.size(), 2);
    // The header's buttons are in the chain too: bring back by the keyboard.
    QPushButton* bringBack = button(&view, "bringBack");
    bringBack->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return rows(view).size() == 2; }));
}

// Each card's row is one Tab stop, the first of the sheet, and says which card it is and whether it
// stays or goes, in the interface's language; the list around the rows is no stop of its own.
TEST_F(DuplicatesTest, TheMergeSheetsRowsAreTheFirstStopAndSayWhatTheyAre)
{
    for (const bool tr : {false, true}) {
        SCOPED_TRACE(tr ? "Turkish" : "English");
        Lang::set(tr);
        QPointer<MergeSheet> sheet = openSheet(ayse);
        ASSERT_TRUE(waitFor([&] { return sheet->phase() == MergeSheet::Phase::ready; }));
        QApplication::setActiveWindow(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        auto* first = sheet->findChild<QAbstractButton*>(S("card:A1:ABPerson"));
        auto* second = sheet->findChild<QAbstractButton*>(S("card:A2:ABPerson"));
        ASSERT_TRUE(first && second);
        const auto said = [](QWidget* w, QAccessible::Text what) {
            return QAccessible::queryAccessibleInterface(w)->text(what);
        };
        const QString stays = tr ? S("Ayşe Kaya, Kalacak") : S("Ayşe Kaya, Stays");
        const QString goes = tr ? S("Ayşe Kaya, Silinecek") : S("Ayşe Kaya, Will be deleted");
        EXPECT_EQ(said(first, QAccessible::Name), stays);
        EXPECT_EQ(said(second, QAccessible::Name), goes);
        const QLabel* account = second->findChild<QLabel*>(S("account"));
        ASSERT_TRUE(account);
        EXPECT_EQ(said(second, QAccessible::Description),
                  S("0532 111 22 33, ayse.kaya@example.com; ") + account->text());
        // One choice among the cards: each row a radio button that says whether it is the one.
        const auto state = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->state(); };
        for (QWidget* row : {static_cast<QWidget*>(first), static_cast<QWidget*>(second)}) {
            EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->role(), QAccessible::RadioButton);
            EXPECT_TRUE(state(row).checkable);
        }
        EXPECT_TRUE(state(first).checked);
        EXPECT_FALSE(state(second).checked);
        // The symbols drawn with the symbol font are not read out as letters of no language.
        EXPECT_EQ(UiTesting::privateUseTexts(sheet), QStringList());

        // The sheet's Tab stops from its start: the rows first, as one stop on the kept row, and
        // nothing that scrolls among them.
        const auto stops = [&] {
            QList<QWidget*> out;
            for (QWidget* w = sheet->nextInFocusChain(); w != sheet && out.size() < 3; w = w->nextInFocusChain())
                if (w->isVisibleTo(sheet) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
                    out.append(w);
            return out;
        };
        ASSERT_GE(stops().size(), 2);
        EXPECT_EQ(stops()[0], first);
        EXPECT_NE(stops()[1], second);
        EXPECT_TRUE(sheet->findChild<QScrollArea*>()->focusPolicy() == Qt::NoFocus);

        // The arrow keys move the choice among the rows, which say so at once.
        first->setFocus(Qt::TabFocusReason);
        QTest::keyClick(first, Qt::Key_Down);
        EXPECT_TRUE(second->hasFocus());
        ASSERT_TRUE(waitFor([&] { return sheet->keepID() == S("A2:ABPerson"); }));
        EXPECT_EQ(said(second, QAccessible::Name), stays);
        EXPECT_EQ(said(first, QAccessible::Name), goes);
        EXPECT_TRUE(state(second).checked);
        EXPECT_FALSE(state(first).checked);
        // The kept row is now the one stop; Tab goes on out of the list.
        EXPECT_EQ(stops()[0], second);
        EXPECT_NE(stops()[1], first);
        // Space on the chosen row keeps it chosen.
        QTest::keyClick(second, Qt::Key_Space);
        QApplication::processEvents();
        EXPECT_EQ(sheet->keepID(), S("A2:ABPerson"));
        EXPECT_TRUE(state(second).checked);
        EXPECT_TRUE(second->hasFocus());
        QTest::keyClick(second, Qt::Key_Tab);
        EXPECT_FALSE(first->hasFocus() || second->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_TRUE(second->hasFocus());
        QTest::keyClick(second, Qt::Key_Up);
        ASSERT_TRUE(waitFor([&] { return sheet->keepID() == S("A1:ABPerson"); }));
        EXPECT_TRUE(first->hasFocus());
        delete sheet;
    }
    Lang::set(false);
}

TEST_F(DuplicatesTest, PreviewsConfirmsBacksUpMergesAndTheNextLoadNoLongerFindsTheGroup)
{
    DuplicatesScreen view(*model, KorvaloApp::services().duplicates);
    view.resize(900, 600);
    view.show();
    click(view, ayse, &DuplicateRowDelegate::Layout::merge);
    QPointer<MergeSheet> sheet = view.findChild<MergeSheet*>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(view.target());
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == MergeSheet::Phase::ready; }));
    // The richest card stays by default.
    EXPECT_EQ(sheet->keepID(), S("A1:ABPerson"));
    EXPECT_EQ(text(sheet, "preview"), S("Will be added to \"Ayşe Kaya\": 1 email address. 1 card will be deleted."));
    EXPECT_EQ(button(sheet, "merge")->text(), S("Merge 2 cards"));
    // Laid out: as high as its two cards.
    QApplication::processEvents();
    EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("cards"))->height(), 144);

    // Choosing a card, even the kept one, asks for the confirmation again; the rows stay the same
    // widgets, only their marks change.
    const QWidget* row = sheet->findChild<QWidget*>(S("card:A2:ABPerson"));
    checkbox(sheet)->setChecked(true);
    sheet->choose(S("A2:ABPerson"));
    EXPECT_FALSE(checkbox(sheet)->isChecked());
    EXPECT_EQ(sheet->findChild<QWidget*>(S("card:A2:ABPerson")), row);
    EXPECT_EQ(row->findChild<QLabel*>(S("badge"))->text(), S("Stays"));
    EXPECT_EQ(text(sheet, "preview"),
              S("Will be added to \"Ayşe Kaya\": 1 number, 1 email address. 1 card will be deleted."));
    sheet->choose(S("A1:ABPerson"));
    confirm(sheet);
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == MergeSheet::Phase::done; }));
    EXPECT_EQ(text(sheet, "doneText"), S("Merged: the details are now on one card and 1 card was deleted. Devices "
                                         "that sync with this address book see the change at their next sync."));
    const QStringList backups = QDir(deleted).entryList(QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(backups.first().startsWith(S("birlestirilen-kisiler-")));
    EXPECT_TRUE(text(sheet, "backupText").startsWith(S("Backup: ") + backups.first()));

    // Closed at once: the load still starts, and its scan no longer finds the group.
    button(sheet, "close")->click();
    ASSERT_TRUE(waitFor([&] { return !sheet; }));
    EXPECT_FALSE(view.target());
    ASSERT_TRUE(waitFor([&] { return groupIDs() == QStringList{burak}; }));
    EXPECT_EQ(rows(view), QStringList{burak});
    const QList<Contact> left = ContactMerger::fetchCards({S("A1:ABPerson"), S("A2:ABPerson")});
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().emailAddresses.size(), 2);
}

// The sheet names the folder its backup really goes to, wherever KORVALO_DELETED_DIR puts it, in
// both languages.
TEST_F(DuplicatesTest, TheMergeSheetNamesTheFolderTheBackupIsWrittenTo)
{
    const QString folder = relocated.home.path(S("yedekler/birleştirme öncesi"));
    const ScopedEnv elsewhere{"KORVALO_DELETED_DIR", folder};
    for (const bool turkish : {true, false}) {
        SCOPED_TRACE(turkish ? "Turkish" : "English");
        Lang::set(turkish);
        QPointer<MergeSheet> sheet = openSheet(ayse);
        ASSERT_TRUE(waitFor([&] { return sheet->phase() == MergeSheet::Phase::ready; }));
        const QString said = text(sheet, "backupFolder");
        EXPECT_TRUE(said.contains(folder)) << said.toStdString();
        EXPECT_FALSE(said.contains(S("Korvalo → Silinen kişiler"))) << said.toStdString();
        EXPECT_TRUE(said.startsWith(turkish ? S("Telefon, e-posta") : S("Phone numbers, email addresses")));
        EXPECT_EQ(shown<PathNote>(sheet, "backupFolder")->path(), folder);
        if (turkish) {
            delete sheet;
            continue;
        }
        confirm(sheet);
        ASSERT_TRUE(waitFor([&] { return sheet->phase() == MergeSheet::Phase::done; }));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
        EXPECT_TRUE(QDir(deleted).entryList(QDir::Files).isEmpty());
        button(sheet, "close")->click();
        ASSERT_TRUE(waitFor([&] { return !sheet; }));
        ASSERT_TRUE(waitFor([&] { return groupIDs() == QStringList{burak}; }));
    }
}

TEST_F(DuplicatesTest, CannotBeClosedWhileItMergesAndALockHoldsItUntilTheUnlock)
{
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = gate->get_future().share();
    MergeSheet::Services services = KorvaloApp::services().mergeSheet;
    services.backupAndMerge = [released](const MergePlan& plan) {
        released.wait();
        return ContactMerger::backupAndMerge(plan);
    };
    QPointer<MergeSheet> sheet = openSheet(burak, services);
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == MergeSheet::Phase::ready; }));
    confirm(sheet);
    EXPECT_EQ(text(sheet, "workingText"), S("Backing up and merging…"));
    expectTheWorkKeepsTheSheet(sheet.data(), *model);
    ASSERT_TRUE(sheet);
    gate->set_value();
    // Shown again after the unlock, with the outcome.
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == MergeSheet::Phase::done; }));
    EXPECT_FALSE(sheet->isVisible());
    Sheet::reopenHeld();
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_TRUE(waitFor([&] { return groupIDs() == QStringList{ayse}; }));
}

TEST_F(DuplicatesTest, FailuresChangeNothingAndSayWhy)
{
    struct Case {
        const char* what;
        std::function<void(MergeSheet::Services&)> arrange;
        QString message; // the failure begins so
        bool confirms;
    };
    const std::vector<Case> cases = {
        {"no access",
         [](MergeSheet::Services& s) {
             s.access = [] {
                 return ContactsAccess::Access{AuthorizationStatus::denied, S("/x/AddressBook-v22.abcddb"),
                                               S("Korvalo can't read and write this Contacts file: /x")};
             };
         },
         S("No access to the Contacts files. Korvalo can't read and write this Contacts file: /x\n"), false},
        {"fetch fails",
         [](MergeSheet::Services& s) {
             s.fetchCards = [](const QStringList&) -> QList<Contact> {
                 throw ContactStoreError(ContactStoreError::databaseFailed, S("disk I/O error"));
             };
         },
         S("Couldn't read Contacts: "), false},
        {"one card left",
         [](MergeSheet::Services& s) {
             s.fetchCards = [](const QStringList& ids) { return ContactMerger::fetchCards(ids.mid(0, 1)); };
         },
         S("No second card to merge was found in Contacts for this group. Click Refresh and try again."), false},
        {"backup fails",
         [](MergeSheet::Services& s) {
             s.backupAndMerge = [](const MergePlan&) -> QString { throw BackupError(S("No space left on device")); };
         },
         S("No contact was deleted because the backup couldn't be written: No space left on device"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MergeSheet::Services services = KorvaloApp::services().mergeSheet;
        c.arrange(services);
        QPointer<MergeSheet> sheet = openSheet(ayse, services);
        if (c.confirms) {
            ASSERT_TRUE(waitFor([&] { return sheet->phase() == MergeSheet::Phase::ready; }));
            confirm(sheet);
        }
        ASSERT_TRUE(waitFor([&] { return sheet->phase() == MergeSheet::Phase::failed; }));
        EXPECT_TRUE(text(sheet, "failure").startsWith(c.message)) << text(sheet, "failure").toStdString();
        QTest::keyClick(sheet, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !sheet; }));
    }
    EXPECT_TRUE(QDir(deleted).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(model->loading());
    EXPECT_EQ(groupIDs(), (QStringList{ayse, burak}));
}

// A Contacts file found damaged between the preview and the confirmation: the sheet names the file,
// table and column, and nothing is written or merged away.
TEST_F(DuplicatesTest, RefusesAFileItCannotReadWholeAtTheMerge)
{
    const QString main = relocated.addressBook + QStringLiteral("/AddressBook-v22.abcddb");
    ASSERT_EQ(SQLiteConnection::openWritable(main, 1000).exec("PRAGMA journal_mode=WAL"), SQLITE_OK);
    const auto bytes = [&] {
        QFile f(main);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QPointer<MergeSheet> sheet = openSheet(ayse);
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == MergeSheet::Phase::ready; }));
    Fixtures::run(QStringLiteral("damage.py"),
                  {main, QStringLiteral("--rename-column"), QStringLiteral("ZABCDEMAILADDRESS.ZLABEL")});
    const QByteArray before = bytes();
    confirm(sheet);
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == MergeSheet::Phase::failed; }));
    EXPECT_TRUE(text(sheet, "failure")
                    .contains(S("(AddressBook-v22.abcddb): the table ZABCDEMAILADDRESS has no column ZLABEL")))
        << text(sheet, "failure").toStdString();
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !sheet; }));
    EXPECT_EQ(bytes(), before);
    EXPECT_TRUE(QDir(deleted).entryList(QDir::Files).isEmpty());
}

TEST_F(DuplicatesTest, WithoutTheStoreItSaysWhichFolderAndScansOnceItIsThere)
{
    DuplicatesScreen view(*model, KorvaloApp::services().duplicates);
    view.show();
    const QString missing = relocated.home.path(QStringLiteral("elsewhere"));
    {
        ScopedEnv none{"KORVALO_ABDIR", missing};
        button(&view, "scanAgain")->click();
        ASSERT_EQ(model->dupState(), Model::DupState::needsAccess(false));
        EXPECT_TRUE(text(&view, "accessText").startsWith(S("To find duplicates, Korvalo reads")));
        EXPECT_TRUE(text(&view, "accessText").endsWith(missing));
        // Centred in a wide screen, the text still gets the height of its own width: the folder's
        // line was cut off.
        view.resize(1200, 700);
        QCoreApplication::processEvents();
        auto* access = view.findChild<QLabel*>(QStringLiteral("accessText"));
        ASSERT_TRUE(access);
        EXPECT_GE(access->height(), access->heightForWidth(access->width()));
        EXPECT_TRUE(button(&view, "scanAgain")->isEnabled());
        EXPECT_TRUE(text(&view, "subtitle").isEmpty());
    }
    button(&view, "tryAgain")->click();
    EXPECT_FALSE(button(&view, "scanAgain")->isEnabled());
    ASSERT_TRUE(waitFor([&] { return rows(view) == QStringList{ayse, burak}; }));
    EXPECT_TRUE(button(&view, "scanAgain")->isEnabled());
}

namespace {

// Ayşe Kaya three times: in the main file, and in the account iCloud a card that carries the same
// identifier as the main file's (two files may) and one of its own.
class SharedIdentifierTest : public DuplicatesTest {
  protected:
    static inline const QString group = S("X:ABPerson|X:ABPerson|Y:ABPerson");

    void SetUp() override
    {
        start(QStringLiteral(R"({"main": [
            {"uid": "X:ABPerson", "first": "Ayşe", "last": "Kaya", "phones": ["0532 111 22 33", "0532 111 22 44"]}],
            "sources": {"ICLOUD": {"name": "iCloud", "cards": [
            {"uid": "X:ABPerson", "first": "Ayşe", "last": "Kaya", "phones": ["0544 999 88 77"]},
            {"uid": "Y:ABPerson", "first": "Ayşe", "last": "Kaya", "emails": ["ayse@example.com"]}]}}})"));
        ASSERT_TRUE(waitFor([&] { return model->dupState().kind == Model::DupState::Kind::ready; }));
    }

    // Each row's role and account, in the list's order.
    static QStringList roles(const MergeSheet* sheet)
    {
        QStringList out;
        for (const QWidget* row : sheet->findChildren<QWidget*>())
            if (row->objectName().startsWith(S("card:")) && row->isVisibleTo(sheet))
                out << row->findChild<QLabel*>(S("badge"))->text() + S(" · ") +
                           row->findChild<QLabel*>(S("account"))->text();
        return out;
    }
};

// One person's two cards, the first with a company, two numbers and a long address, the other in
// the iCloud account.
class CrowdedCardTest : public DuplicatesTest {
  protected:
    void SetUp() override
    {
        start(QStringLiteral(R"({"main": [
            {"uid": "C1:ABPerson", "first": "Çağla", "last": "Öztürk", "created": 600000000,
             "org": "Öztürk Danışmanlık ve Mühendislik Hizmetleri",
             "phones": ["0532 111 22 33", "0533 444 55 66"],
             "emails": ["cagla.ozturk.danismanlik.hizmetleri@ornek-sirket-alan-adi.com.tr"]}],
            "sources": {"ICLOUD": {"name": "iCloud", "cards": [
            {"uid": "C2:ABPerson", "first": "Çağla", "last": "Öztürk", "phones": ["0532 111 22 33"]}]}}})"));
        ASSERT_TRUE(waitFor([&] { return model->dupState().kind == Model::DupState::Kind::ready; }));
    }
};

} // namespace

TEST_F(SharedIdentifierTest, AddressesEachCardByItsFileAndMergesThemAll)
{
    ASSERT_EQ(groupIDs(), QStringList{group});
    QPointer<MergeSheet> sheet = new MergeSheet(*model, model->dupGroups().first(), KorvaloApp::services().mergeSheet);
    Sheet::present(sheet);
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == MergeSheet::Phase::ready; }));
    EXPECT_EQ(roles(sheet), (QStringList{S("Stays · On this computer"), S("Will be deleted · iCloud"),
                                         S("Will be deleted · iCloud")}));
    EXPECT_TRUE(text(sheet, "preview").endsWith(S("2 cards will be deleted."))) << text(sheet, "preview").toStdString();
    EXPECT_EQ(button(sheet, "merge")->text(), S("Merge 3 cards"));
    ContactSheetTesting::confirm(sheet, "merge");
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == MergeSheet::Phase::done; }));
    EXPECT_TRUE(text(sheet, "doneText").contains(S("2 cards were deleted"))) << text(sheet, "doneText").toStdString();
    button(sheet, "close")->click();

    // One card is left, holding every number and address, and the next scan finds no group.
    ASSERT_TRUE(waitFor([&] { return !model->loading() && model->dupState().kind == Model::DupState::Kind::ready; }));
    ASSERT_TRUE(waitFor([&] { return groupIDs().isEmpty(); }));
    const QList<Contact> left = ContactMerger::fetchCards({S("X:ABPerson"), S("Y:ABPerson")});
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().containerIdentifier, S("local"));
    EXPECT_EQ(left.first().phoneNumbers.size(), 3);
    EXPECT_EQ(left.first().emailAddresses.size(), 1);
}

// What the user confirms against, whether a card stays or goes and its account, shows whole inside
// the list whatever the card holds: the card's details give way, cut short, and stay whole for a
// screen reader and in the tooltip.
TEST_F(CrowdedCardTest, EachRowShowsWhetherItsCardStaysAndItsAccountWhole)
{
    ASSERT_EQ(model->dupGroups().size(), 1);
    for (const bool tr : {false, true}) {
        SCOPED_TRACE(tr ? "Turkish" : "English");
        Lang::set(tr);
        QPointer<MergeSheet> sheet =
            new MergeSheet(*model, model->dupGroups().first(), KorvaloApp::services().mergeSheet);
        Sheet::present(sheet);
        ASSERT_TRUE(waitFor([&] { return sheet->phase() == MergeSheet::Phase::ready; }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        QApplication::processEvents();
        const QWidget* shownArea = sheet->findChild<QScrollArea*>()->viewport();
        int rows = 0;
        for (const QWidget* row : sheet->findChildren<QWidget*>()) {
            if (!row->objectName().startsWith(S("card:")) || !row->isVisibleTo(sheet))
                continue;
            ++rows;
            SCOPED_TRACE(row->objectName().toStdString());
            for (const char* name : {"badge", "account"}) {
                SCOPED_TRACE(name);
                const QLabel* label = row->findChild<QLabel*>(QLatin1String(name));
                ASSERT_TRUE(label && label->isVisibleTo(sheet));
                const QRect at(label->mapTo(shownArea, QPoint(0, 0)), label->size());
                EXPECT_GE(at.left(), 0);
                EXPECT_LE(at.right(), shownArea->width() - 1);
                EXPECT_LE(label->mapTo(sheet, QPoint(label->width(), 0)).x(), sheet->width());
                // The whole text, not a part of it.
                EXPECT_GE(label->width(), label->sizeHint().width());
            }
            const QString full = MergeSheet::detail(sheet->cards()[row->objectName() == S("card:C1:ABPerson") ? 0 : 1]);
            EXPECT_TRUE(QAccessible::queryAccessibleInterface(const_cast<QWidget*>(row))
                            ->text(QAccessible::Description)
                            .contains(full));
            // "Çağla Öztürk" keeps the marks over its capitals.
            for (const QLabel* part : row->findChildren<QLabel*>())
                EXPECT_EQ(UiTesting::marksCutOff(part), 0) << part->objectName().toStdString();
            const auto* detail = row->findChild<QLabel*>(S("detail"));
            ASSERT_TRUE(detail);
            EXPECT_LE(detail->mapTo(shownArea, QPoint(detail->width(), 0)).x(), shownArea->width());
            if (detail->text() != full) {
                EXPECT_EQ(detail->toolTip(), full);
            }
        }
        EXPECT_EQ(rows, 2);
        delete sheet;
    }
    Lang::set(false);
}

TEST(DuplicatesTexts, CaptionsCardLinesAndTheMergePreview)
{
    Lang::set(false);
    DuplicateGroup g;
    g.reason = DuplicateGroup::Reason::sameNumber;
    g.cards = {DupCard{}, DupCard{}};
    g.shared = {S("1"), S("2"), S("3"), S("4"), S("5")};
    EXPECT_EQ(DuplicatesScreen::caption(g), S("Same number, different names · 2 cards · shared: 1, 2…"));
    g.shared.resize(2);
    EXPECT_EQ(DuplicatesScreen::caption(g), S("Same number, different names · 2 cards · shared: 1, 2"));
    Lang::set(true);
    g.shared.clear();
    EXPECT_EQ(DuplicatesScreen::caption(g), S("Aynı numara, farklı ad · 2 kart"));
    EXPECT_EQ(DuplicatesScreen::subtitle(0), S("0 grup"));
    Lang::set(false);
    EXPECT_EQ(DuplicatesScreen::subtitle(0), S("0 groups"));

    const struct {
        DupCard card;
        const char* line;
    } lines[] = {
        {{S("1"), S("Ali"), {}, {S("a"), S("b"), S("c"), S("d"), S("e")}, {}, S("iCloud")}, "• Ali — a, b +3 — iCloud"},
        {{S("2"), {}, {}, {S("0532 111 22 33")}, {}, {}}, "• 0532 111 22 33"},
        {{S("3"), {}, {}, {}, {S("x@y.z")}, S("On this computer")}, "• x@y.z — On this computer"},
        {{S("4"), S("Ali"), {}, {}, {S("x@y.z"), S("w@y.z")}, {}}, "• Ali — x@y.z"},
    };
    for (const auto& l : lines)
        EXPECT_EQ(DuplicatesScreen::cardLine(l.card), S(l.line));

    // The merge sheet's own texts: the preview without gains, a card's detail and the list height.
    Contact keep;
    keep.identifier = S("k");
    keep.givenName = S("Ali");
    keep.phoneNumbers = {{{}, S("1"), {}}, {{}, S("2"), {}}, {{}, S("3"), {}}, {{}, S("4"), {}}, {{}, S("5"), {}}};
    keep.emailAddresses = {{{}, S("a@b.c"), {}}, {{}, S("d@e.f"), {}}};
    MergePlan plan;
    plan.keep = keep;
    plan.remove = {Contact{}, Contact{}};
    EXPECT_EQ(
        MergeSheet::preview(plan),
        S("Nothing new to add to \"Ali\" (it already has everything on the other cards). 2 cards will be deleted."));
    plan.addedOther = 2;
    plan.remove.resize(1);
    Lang::set(true);
    EXPECT_EQ(MergeSheet::preview(plan), S("\"Ali\" kartına eklenecek: 2 başka bilgi. 1 kart silinecek."));
    Lang::set(false);
    EXPECT_EQ(MergeSheet::detail(keep), S("1, 2, 3…"));
    EXPECT_EQ(MergeSheet::detail(Contact{}), S("no number or email"));
    EXPECT_EQ(MergeSheet::listHeight(2), 144);
    EXPECT_EQ(MergeSheet::listHeight(3), 208);
    EXPECT_EQ(MergeSheet::listHeight(9), 260);
}

} // namespace

namespace {

// A heavy address book's duplicates: 999 pairs sharing a name and one name on 64 cards.
QList<DupCard> manyDuplicates()
{
    QList<DupCard> cards;
    const auto add = [&](const QString& name, int n) {
        DupCard c;
        c.id = QStringLiteral("%1-%2").arg(name).arg(n);
        c.name = name;
        c.numbers = {QStringLiteral("0532 %1").arg(cards.size(), 7, 10, QLatin1Char('0'))};
        c.account = QStringLiteral("iCloud");
        cards.append(c);
    };
    for (int g = 0; g < 999; ++g)
        for (int n = 0; n < 2; ++n)
            add(QStringLiteral("Kişi %1").arg(g, 4, 10, QLatin1Char('0')), n);
    for (int n = 0; n < 64; ++n)
        add(QStringLiteral("Çok Kartlı"), n);
    return cards;
}

} // namespace

// A thousand groups in one list view: a load, a new scan and hiding a group change its rows in
// place; the view, its delegate and its scroll position stay, and the rows are never reset.
TEST(DuplicatesAtScale, UpdatesInPlaceWithoutRebuilding)
{
    Lang::set(false);
    Fixtures::RelocatedHome relocated;
    ModelTesting::Harness h;
    auto cards = std::make_shared<QList<DupCard>>(manyDuplicates());
    Model::Services services = h.services();
    services.contactsAccess = [] { return AuthorizationStatus::authorized; };
    services.scanCards = [cards] { return *cards; };
    Model model(services);
    DuplicatesScreen view(model, KorvaloApp::services().duplicates);
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(waitFor([&] { return model.dupState().kind == Model::DupState::Kind::ready; }));
    ASSERT_EQ(view.rows()->rowCount(), 1000);
    QListView* list = view.list();
    const DuplicateRowDelegate* delegate = view.delegate();
    ASSERT_TRUE(list->isVisibleTo(&view));
    ASSERT_TRUE(waitFor([&] { return list->visualRect(view.rows()->index(999)).isValid(); }));
    list->scrollTo(view.rows()->index(500), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    const int scrolled = list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    QSignalSpy resets(view.rows(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(view.rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(view.rows(), &QAbstractItemModel::rowsInserted);

    // A load whose scan finds one pair fewer (the last one, below the screenful shown).
    cards->remove(1996, 2);
    ModelTesting::loadWith(model, *h.loads, ModelTesting::resultOf({}));
    ASSERT_TRUE(waitFor([&] { return view.rows()->rowCount() == 999; }));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    // Hidden and brought back: one row out, one row in.
    click(view, QStringLiteral("Kişi 0001-0|Kişi 0001-1"), &DuplicateRowDelegate::Layout::hide);
    ASSERT_TRUE(waitFor([&] { return view.rows()->rowCount() == 998; }));
    model.resetIgnoredDuplicates();
    ASSERT_TRUE(waitFor([&] { return view.rows()->rowCount() == 999; }));
    EXPECT_EQ(inserted.count(), 1);

    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(view.list(), list);
    EXPECT_EQ(view.delegate(), delegate);
    EXPECT_EQ(list->itemDelegate(), delegate);
    EXPECT_TRUE(list->isVisibleTo(&view));
    EXPECT_EQ(view.findChildren<QListView*>().size(), 1);
}
