// The lock in the running window, over a real model and a fixture store: the password field has
// the focus after every way of locking, the lock command works over the delete and merge sheets,
// and a sheet whose work the lock found running shows its outcome after the unlock.
#include "contacts/backupwriter.h"
#include "contacts/cleanuperror.h"
#include "contacts/contactmerger.h"
#include "core/dates.h"
#include "core/prefs.h"
#include "lock/applock.h"
#include "screens/deletesheet.h"
#include "screens/legal.h"
#include "screens/lockscreen.h"
#include "screens/mergesheet.h"
#include "state/model.h"
#include "tests/screens/contactsheettesting.h"
#include "tests/window/windowtesting.h"
#include "testsupport/lockqueue.h"
#include "testsupport/memorylockstorage.h"
#include "testsupport/memorynotificationcenter.h"
#include "widgets/sheet.h"
#include "widgets/spinner.h"
#include "window/application.h"
#include "window/mainwindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <future>

using namespace ContactSheetTesting;
using ModelTesting::waitFor;
using Texts::S;

namespace {

// Typed key by key, so plain ASCII.
const QString password = QStringLiteral("kilit-sifresi-1");

// Ali and Burak on the cleanup list; Burak and Berk share a number, a duplicate group.
class WindowLockTest : public ContactsFixture {
  public:
    using ContactsFixture::model;

  protected:
    void SetUp() override
    {
        Fixtures::clearSettings();
        Fixtures::storeSetting(Prefs::termsVersion, Legal::version);
        Fixtures::storeSetting(Prefs::autoLockMinutes, 1);
        auto memory = std::make_unique<MemoryLockStorage>();
        memory->item = LockQueue::waited([] { return AppLock::makeConfig(password, 1); }).toJson();
        AppLock::setStorage(std::move(memory));

        Lang::set(false);
        Fixtures::run(QStringLiteral("addressbook.py"),
                      {relocated.addressBook, QStringLiteral("--recipe-json"), QStringLiteral(R"({"main": [
            {"uid": "A:ABPerson", "first": "Ali", "created": 600000000, "phones": ["0532 111 22 33"]},
            {"uid": "B1:ABPerson", "first": "Burak", "created": 600000000, "phones": ["0533 222 33 44"]},
            {"uid": "B2:ABPerson", "first": "Berk", "created": 600000000, "phones": ["0533 222 33 44"]}]})")});
        Model::Services s = KorvaloApp::services().model;
        // The model asks as it is made whether a lock is on: the application makes it before it names
        // its main thread (main.cpp), these tests after.
        s.lockIsOn = [] { return LockQueue::waited(&AppLock::isEnabled); };
        s.reloadAfterChange = std::chrono::milliseconds(5);
        s.now = [clock = clock] { return *clock; };
        model = std::make_unique<Model>(s);
        ASSERT_TRUE(model->locked());
        window = std::make_unique<MainWindow>(*model, WindowTesting::services(reminders));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 20000));
        unlock();
        ASSERT_TRUE(waitFor([&] { return model->dupState().kind == Model::DupState::Kind::ready; }));
        QSet<QString> ids;
        for (const Person& p : model->result().people)
            if (p.name == QStringLiteral("Ali"))
                ids.insert(p.id);
        model->setCleanup(ids, true);
        ASSERT_TRUE(waitFor([&] { return model->result().cleanup.size() == 1; }));
    }
    void TearDown() override
    {
        Sheet::closeAll();
        window.reset();
        model.reset();
        AppLock::setStorage(nullptr);
        Fixtures::clearSettings();
    }

  public:
    // The password field of the unlock screen has the keyboard focus. When a closed sheet left no
    // window active, the window is activated first, as the window manager does on a desktop.
    bool passwordHasFocus() const
    {
        if (!window->lockView() || !window->lockView()->focusField())
            return false;
        if (!QApplication::activeWindow())
            window->activateWindow();
        return QApplication::focusWidget() == window->lockView()->focusField();
    }
    // Types the password where the focus is and presses Return, as a person does.
    void unlock()
    {
        ASSERT_TRUE(waitFor([&] { return passwordHasFocus(); }));
        QTest::keyClicks(QApplication::focusWidget(), password);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return !model->locked(); }));
        ASSERT_TRUE(waitFor([&] { return model->loadedOnce() && !model->loading(); }));
    }
    // Ctrl+Shift+L pressed wherever the keyboard focus is.
    void pressLockShortcut()
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        ASSERT_TRUE(target);
        QTest::keyClick(target, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    }
    // The group of Burak and Berk.
    DuplicateGroup group() const
    {
        EXPECT_EQ(model->dupGroups().size(), 1);
        return model->dupGroups().value(0);
    }
    QPointer<ContactSheet> openDelete(DeleteSheet::Services services = KorvaloApp::services().deleteSheet)
    {
        auto* sheet = new DeleteSheet(*model, model->people(Pane::cleanup), std::move(services), window.get());
        Sheet::present(sheet);
        return sheet;
    }
    QPointer<ContactSheet> openMerge(MergeSheet::Services services = KorvaloApp::services().mergeSheet)
    {
        // Opened from the duplicates screen, which the lock takes away.
        window->selectPane(Pane::duplicates);
        auto* sheet = new MergeSheet(*model, group(), std::move(services), window->detail());
        Sheet::present(sheet);
        return sheet;
    }

    // Locks, then types the password and presses Return while the storage holds its answer back.
    void submitWhileHeld(MemoryLockStorage* storage)
    {
        pressLockShortcut();
        ASSERT_TRUE(waitFor([&] { return model->locked(); }));
        ASSERT_TRUE(waitFor([&] { return passwordHasFocus(); }));
        AppLock::queue()->waitForDone();
        storage->hold();
        QTest::keyClicks(QApplication::focusWidget(), password);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return storage->waiting(); })) << "the window waited for the storage";
    }
    // A storage of the same record whose answers the test can hold back, as a keyring that stalls.
    MemoryLockStorage* heldStorage()
    {
        AppLock::queue()->waitForDone();
        auto memory = std::make_unique<MemoryLockStorage>();
        memory->item = LockQueue::waited([] { return AppLock::makeConfig(password, 1); }).toJson();
        MemoryLockStorage* storage = memory.get();
        AppLock::setStorage(std::move(memory));
        return storage;
    }

    std::shared_ptr<Date> clock = std::make_shared<Date>(Dates::now());
    MemoryNotificationCenter reminders;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(WindowLockTest, ThePasswordFieldHasTheFocusAfterEveryWayOfLocking)
{
    const struct {
        const char* what;
        std::function<void(WindowLockTest&)> lock;
    } ways[] = {
        {"Lock now",
         [](WindowLockTest& t) {
             t.model->setSettingsTab(SettingsTab::security);
             t.window->selectPane(Pane::settings);
             QAbstractButton* lockNow = nullptr;
             ASSERT_TRUE(waitFor([&] {
                 for (QAbstractButton* b : t.window->detail()->findChildren<QAbstractButton*>())
                     if (b->text() == QStringLiteral("Lock now") && b->isVisible())
                         lockNow = b;
                 return lockNow != nullptr;
             }));
             lockNow->setFocus();
             QTest::keyClick(lockNow, Qt::Key_Space);
         }},
        {"Ctrl+Shift+L",
         [](WindowLockTest& t) {
             t.window->selectPane(Pane::all);
             t.pressLockShortcut();
         }},
        {"the automatic lock",
         [](WindowLockTest& t) {
             t.model->wentBackground();
             *t.clock = *t.clock + 2 * 60;
             t.model->cameForeground();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        ASSERT_FALSE(model->locked());
        way.lock(*this);
        ASSERT_TRUE(waitFor([&] { return model->locked(); }));
        EXPECT_TRUE(waitFor([&] { return passwordHasFocus(); }));
        // Typing goes there at once.
        unlock();
    }
}

TEST_F(WindowLockTest, TheLockShortcutWorksOverTheDeleteAndTheMergeSheet)
{
    const struct {
        const char* what;
        std::function<QPointer<ContactSheet>(WindowLockTest&)> open;
    } sheets[] = {
        {"delete", [](WindowLockTest& t) { return t.openDelete(); }},
        {"merge", [](WindowLockTest& t) { return t.openMerge(); }},
    };
    for (const auto& s : sheets) {
        SCOPED_TRACE(s.what);
        QPointer<ContactSheet> sheet = s.open(*this);
        ASSERT_TRUE(waitFor([&] { return sheet->phase() == ContactSheet::Phase::ready && sheet->isVisible(); }));
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == sheet; }));
        pressLockShortcut();
        EXPECT_TRUE(waitFor([&] { return model->locked(); }));
        // Closed, as the automatic lock closes it, and the password field takes the keys.
        EXPECT_TRUE(waitFor([&] { return !sheet; }));
        EXPECT_TRUE(waitFor([&] { return passwordHasFocus(); }));
        unlock();
    }
}

TEST_F(WindowLockTest, ASheetWorkingWhenTheLockComesShowsItsFailureAfterTheUnlock)
{
    const struct {
        const char* what;
        std::function<QPointer<ContactSheet>(WindowLockTest&, std::shared_future<void>)> open;
        const char* action;
        QString failure;
    } sheets[] = {
        {"delete",
         [](WindowLockTest& t, std::shared_future<void> released) {
             DeleteSheet::Services s = KorvaloApp::services().deleteSheet;
             s.backupAndDelete = [released](const DeletePlan&) -> ContactCleaner::Deletion {
                 released.wait();
                 throw BackupError(S("No space left on device"));
             };
             return t.openDelete(s);
         },
         "delete", S("No contact was deleted because the backup couldn't be written: No space left on device")},
        {"merge",
         [](WindowLockTest& t, std::shared_future<void> released) {
             MergeSheet::Services s = KorvaloApp::services().mergeSheet;
             s.backupAndMerge = [released](const MergePlan&) -> QString {
                 released.wait();
                 throw BackupError(S("No space left on device"));
             };
             return t.openMerge(s);
         },
         "merge", S("No contact was deleted because the backup couldn't be written: No space left on device")},
    };
    for (const auto& s : sheets) {
        SCOPED_TRACE(s.what);
        auto gate = std::make_shared<std::promise<void>>();
        QPointer<ContactSheet> sheet = s.open(*this, gate->get_future().share());
        ASSERT_TRUE(waitFor([&] { return sheet->phase() == ContactSheet::Phase::ready; }));
        confirm(sheet, s.action);
        ASSERT_EQ(sheet->phase(), ContactSheet::Phase::working);

        pressLockShortcut();
        ASSERT_TRUE(waitFor([&] { return model->locked(); }));
        // The screen that opened it is gone; the sheet waits, hidden, while its work ends.
        ASSERT_TRUE(sheet);
        EXPECT_FALSE(sheet->isVisible());
        gate->set_value();
        ASSERT_TRUE(waitFor([&] { return sheet && sheet->phase() == ContactSheet::Phase::failed; }));
        QTest::qWait(50);
        ASSERT_TRUE(sheet);
        EXPECT_FALSE(sheet->isVisible());

        unlock();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(text(sheet, "failure").startsWith(s.failure)) << text(sheet, "failure").toStdString();
        button(sheet, "close")->click();
        ASSERT_TRUE(waitFor([&] { return !sheet; }));
    }
}

// The password is checked on the lock's queue: while the storage stalls the window's event loop
// turns, the field and the button are disabled and a spinner turns; the answer unlocks the window.
TEST_F(WindowLockTest, TheUnlockScreenStaysResponsiveWhileTheStorageStalls)
{
    MemoryLockStorage* storage = heldStorage();
    ASSERT_NO_FATAL_FAILURE(submitWhileHeld(storage));
    int turns = 0;
    QTimer ticker;
    ticker.callOnTimeout([&] { ++turns; });
    ticker.start(0);
    EXPECT_TRUE(waitFor([&] { return turns >= 3; }));
    EXPECT_TRUE(storage->waiting());
    LockScreen* screen = window->lockView();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->busy());
    EXPECT_FALSE(screen->focusField()->isEnabled());
    for (QPushButton* b : screen->findChildren<QPushButton*>())
        EXPECT_FALSE(b->isEnabled());
    Spinner* spinner = screen->findChild<Spinner*>();
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->spinning() && spinner->isVisible());
    EXPECT_TRUE(model->locked());

    storage->release();
    EXPECT_TRUE(waitFor([&] { return !model->locked(); }));
}

// The time away counts from when the window left the foreground, whatever the unlock does
// meanwhile: a password check that ends while the window is in the background (the keyring held it
// up) does not cancel the automatic lock when the window comes back after the time away.
TEST_F(WindowLockTest, AnUnlockThatLandsWhileTheWindowIsAwayKeepsTheTimeAway)
{
    MemoryLockStorage* storage = heldStorage();
    ASSERT_NO_FATAL_FAILURE(submitWhileHeld(storage));
    model->wentBackground();
    *clock = *clock + 1;
    storage->release();
    ASSERT_TRUE(waitFor([&] { return !model->locked(); }));

    *clock = *clock + 65;
    model->cameForeground();
    EXPECT_TRUE(waitFor([&] { return model->locked(); })) << "the contacts were still shown after 66 s away";
    EXPECT_TRUE(waitFor([&] { return passwordHasFocus(); }));
}
