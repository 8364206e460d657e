#include "contacts/backupreminder.h"
#include "core/lang.h"
#include "core/prefs.h"
#include "lock/applock.h"
#include "screens/backupsscreen.h"
#include "screens/legal.h"
#include "screens/peoplescreen.h"
#include "tests/screens/uitesting.h"
#include "tests/state/modeltesting.h"
#include "tests/window/windowtesting.h"
#include "testsupport/lockqueue.h"
#include "testsupport/memorylockstorage.h"
#include "testsupport/memorynotificationcenter.h"
#include "widgets/colors.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "window/mainwindow.h"
#include "window/sidebar.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QThreadPool>

#include <functional>

using namespace ModelTesting;

namespace {

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        Lang::set(false);
        Fixtures::clearSettings();
    }
    void acceptTerms() { Fixtures::storeSetting(Prefs::termsVersion, Legal::version); }
    // Lets every load that started finish with `result`.
    void finishLoads(Model& model, const LoadResult& result)
    {
        for (size_t done = released; done < h.loads->started(); ++done, ++released)
            h.loads->release(result);
        ASSERT_TRUE(waitFor([&] { return !model.loading(); }));
    }

    KorvaloApp::AppServices appServices() { return WindowTesting::services(reminders); }

    Harness h;
    size_t released = 0;
    MemoryNotificationCenter reminders;
};

} // namespace

// The window's own services are checked where it is made, as each screen's are: a quit or a
// reminder centre left out of the wiring stops the program there, rather than when the user
// declines the terms or the reminder silently never being scheduled.
TEST_F(MainWindowTest, AServiceLeftOutStopsTheWindowWhereItIsMade)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    acceptTerms();
    const struct {
        const char* what;
        std::function<void(KorvaloApp::AppServices&)> leaveOut;
        const char* said;
    } cases[] = {
        {"quit", [](KorvaloApp::AppServices& s) { s.quit = {}; }, "MainWindow: required service 1 was not handed in"},
        {"reminder centre", [](KorvaloApp::AppServices& s) { s.notifications = nullptr; },
         "MainWindow: required service 2 was not handed in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KorvaloApp::AppServices services = appServices();
        c.leaveOut(services);
        EXPECT_DEATH(
            {
                Model model(h.services());
                MainWindow window(model, services);
            },
            c.said);
    }
}

TEST_F(MainWindowTest, StartsLockedWhenALockIsOnAndLoadsOnlyAfterTheUnlock)
{
    acceptTerms();
    *h.lockOn = true;
    Model model(h.services());
    MainWindow window(model, appServices());
    window.show();
    ASSERT_TRUE(window.lockView());
    EXPECT_TRUE(window.lockView()->isVisible());
    EXPECT_FALSE(window.sidebar()->isVisible());
    EXPECT_FALSE(window.settingsAction()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return model.lockKnown(); }));
    EXPECT_TRUE(window.lockAction()->isVisible());
    QTest::qWait(50);
    EXPECT_EQ(h.loads->started(), 0u);

    Q_EMIT window.lockView()->unlocked();
    EXPECT_FALSE(model.locked());
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == 1; }));
    EXPECT_TRUE(window.sidebar()->isVisible());
    EXPECT_TRUE(window.settingsAction()->isEnabled());
    finishLoads(model, resultOf({contact(QStringLiteral("Ayşe"))}));
}

// A keyring that does not answer holds nothing up: the window shows at once, locked, saying it is
// checking whether a lock stands. A lock known to stand keeps everything hidden (no contacts, no
// load, no terms gate) and asks for the password; an answer of "no lock" opens the window.
TEST_F(MainWindowTest, TheWindowShowsAtOnceLockedWhileTheLockServiceIsAsked)
{
    for (const bool lockStands : {true, false}) {
        SCOPED_TRACE(lockStands ? "a lock stands" : "no lock");
        auto memory = std::make_unique<MemoryLockStorage>();
        if (lockStands)
            memory->item =
                LockQueue::waited([] { return AppLock::makeConfig(QStringLiteral("a long password"), 1); }).toJson();
        MemoryLockStorage* storage = memory.get();
        AppLock::setStorage(std::move(memory));
        storage->hold();
        Model::Services s = h.services();
        s.lockIsOn = [] { return AppLock::isEnabled(); };
        const size_t loadsBefore = h.loads->started();
        {
            Model model(s);
            MainWindow window(model, appServices());
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            ASSERT_TRUE(waitFor([&] { return storage->waiting(); }));
            ASSERT_TRUE(window.lockView());
            EXPECT_TRUE(window.lockView()->isVisible());
            EXPECT_TRUE(window.lockView()->checking());
            EXPECT_FALSE(window.sidebar()->isVisible());
            EXPECT_FALSE(window.termsGate());
            QTest::qWait(50);
            EXPECT_EQ(h.loads->started(), loadsBefore);

            storage->release();
            ASSERT_TRUE(waitFor([&] { return model.lockKnown(); }));
            if (lockStands) {
                ASSERT_TRUE(window.lockView());
                EXPECT_FALSE(window.lockView()->checking());
                EXPECT_TRUE(waitFor([&] { return window.lockView()->focusField()->hasFocus(); }));
                EXPECT_TRUE(window.lockAction()->isVisible());
                QTest::qWait(50);
                EXPECT_FALSE(window.sidebar()->isVisible());
                EXPECT_FALSE(window.termsGate());
                EXPECT_EQ(h.loads->started(), loadsBefore);
            } else {
                EXPECT_FALSE(model.locked());
                EXPECT_TRUE(waitFor([&] { return window.lockView() == nullptr; }));
                // The terms come first here, as at any start without a lock.
                EXPECT_TRUE(waitFor([&] { return window.termsGate() != nullptr; }));
            }
            AppLock::queue()->waitForDone();
        }
    }
    AppLock::setStorage(nullptr);
}

// A keyring that stalled at the start showed "Checking the lock…" for its wait, then the password
// field with nothing said, and what stalled only once the unlock screen had asked again and waited
// as long once more. The start's answer is what the screen says, as the check ends, asking nothing
// more of the store.
TEST_F(MainWindowTest, TheUnlockScreenSaysTheStartsAnswerAtOnce)
{
    const struct {
        const char* what;
        bool MemoryLockStorage::*flag;
        std::function<QString()> says;
    } cases[] = {
        {"a store that gives no answer", &MemoryLockStorage::stalled, [] { return AppLock::stalledText(); }},
        {"no store running", &MemoryLockStorage::noStore, [] { return AppLock::storeNotRunningText(); }},
        {"a record that cannot be read", &MemoryLockStorage::failReads, [] { return AppLock::unreadableAdvice(); }},
        {"a damaged record", nullptr, [] { return AppLock::damagedText(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto memory = std::make_unique<MemoryLockStorage>();
        memory->item =
            c.flag
                ? LockQueue::waited([] { return AppLock::makeConfig(QStringLiteral("a long password"), 1); }).toJson()
                : QByteArrayLiteral("{\"salt\":");
        if (c.flag)
            (*memory).*c.flag = true;
        MemoryLockStorage* storage = memory.get();
        AppLock::setStorage(std::move(memory));
        storage->hold();
        Model::Services s = h.services();
        s.lockIsOn = [] { return Model::LockAnswer(AppLock::load()); };
        {
            Model model(s);
            MainWindow window(model, appServices());
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            ASSERT_TRUE(waitFor([&] { return storage->waiting(); }));
            ASSERT_TRUE(window.lockView() && window.lockView()->checking());
            storage->release();
            ASSERT_TRUE(waitFor([&] { return model.lockKnown(); }));
            ASSERT_TRUE(window.lockView());
            EXPECT_FALSE(window.lockView()->checking());
            EXPECT_EQ(window.lockView()->message(), c.says());
            AppLock::queue()->waitForDone();
            QCoreApplication::processEvents();
            EXPECT_EQ(storage->reads, 1);
            EXPECT_EQ(window.lockView()->message(), c.says());
        }
        AppLock::setStorage(nullptr);
    }
}

// A run that cannot tell whether another Korvalo runs on its data says so in the window, over the
// unlock screen, the terms gate and the content alike, without taking the content's room below the
// window's least size.
TEST_F(MainWindowTest, AWarningForTheWholeRunStaysAboveEveryScreen)
{
    *h.lockOn = true;
    Model model(h.services());
    MainWindow window(model, KorvaloApp::services());
    const QSize least = window.minimumSizeHint();
    const QString text = QStringLiteral("Korvalo can't tell whether another Korvalo is running on the same data.");
    EXPECT_EQ(window.warning(), QString());
    window.warn(text);
    EXPECT_EQ(window.minimumSizeHint().width(), least.width());
    window.show();
    ASSERT_TRUE(waitFor([&] { return model.lockKnown(); }));
    const auto shown = [&] {
        for (const QLabel* l : window.findChildren<QLabel*>())
            if (l->text() == text)
                return l->isVisible();
        return false;
    };
    EXPECT_EQ(window.warning(), text);
    EXPECT_TRUE(window.lockView()->isVisible());
    EXPECT_TRUE(shown());
    Q_EMIT window.lockView()->unlocked();
    ASSERT_TRUE(waitFor([&] { return window.termsGate() != nullptr; }));
    EXPECT_TRUE(window.termsGate()->isVisible());
    EXPECT_TRUE(shown());
    QTest::keyClick(window.termsGate(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == 1; }));
    EXPECT_TRUE(window.sidebar()->isVisible());
    EXPECT_TRUE(shown());
    EXPECT_EQ(window.warning(), text);
    finishLoads(model, resultOf({contact(QStringLiteral("Ayşe"))}));
}

// An acceptance the settings file could not take keeps the gate, which says why, and nothing is
// read; once the acceptance is stored the gate closes and the load starts.
TEST_F(MainWindowTest, TermsAcceptanceNotStoredKeepsTheGate)
{
    Model model(h.services());
    MainWindow window(model, appServices());
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.termsGate() != nullptr; }));
    {
        Fixtures::UnwritableSettings unwritable;
        QTest::keyClick(window.termsGate(), Qt::Key_Return);
        ASSERT_TRUE(window.termsGate());
        EXPECT_TRUE(window.termsGate()->isVisible());
        auto* failure = window.termsGate()->findChild<QLabel*>(QStringLiteral("acceptanceFailure"));
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->isVisible());
        EXPECT_EQ(failure->text(), QStringLiteral("The setting could not be saved: ") + Prefs::filePath() +
                                       QStringLiteral(" can't be written."));
        QTest::qWait(50);
        EXPECT_EQ(h.loads->started(), 0u);
        EXPECT_FALSE(MainWindow::termsAccepted());
    }
    EXPECT_FALSE(MainWindow::termsAccepted());
    QTest::keyClick(window.termsGate(), Qt::Key_Return);
    EXPECT_TRUE(MainWindow::termsAccepted());
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == 1; }));
    finishLoads(model, resultOf({contact(QStringLiteral("Ayşe"))}));
}

TEST_F(MainWindowTest, TermsGateUntilAcceptedAndNoLoadBefore)
{
    Model model(h.services());
    MainWindow window(model, appServices());
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.termsGate() != nullptr; }));
    EXPECT_EQ(window.detail()->objectName(), QStringLiteral("loading"));
    EXPECT_EQ(window.sidebar()->badge(Pane::all), 0);
    QTest::qWait(50);
    EXPECT_EQ(h.loads->started(), 0u);

    QTest::keyClick(window.termsGate(), Qt::Key_Escape);
    EXPECT_TRUE(window.termsGate()->isVisible());

    QTest::keyClick(window.termsGate(), Qt::Key_Return);
    EXPECT_EQ(Fixtures::storedSetting(Prefs::termsVersion).toString(), QStringLiteral("1.1"));
    EXPECT_TRUE(Fixtures::storedSetting(Prefs::termsDate).toString().endsWith(QLatin1Char('Z')));
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == 1; }));
    EXPECT_FALSE(window.reloadAction()->isEnabled());
    // The sidebar's spinner turns while the load runs and stops after it, without being hidden:
    // hiding and showing it would make the window wait for the display server.
    auto* spinner = window.sidebar()->findChild<Spinner*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->spinning());
    finishLoads(model, resultOf({contact(QStringLiteral("Ayşe")), contact(QStringLiteral("Ali"))}));
    EXPECT_FALSE(spinner->spinning());
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_TRUE(window.reloadAction()->isEnabled());
    // The first result's screen is built in the next turn of the event loop.
    EXPECT_EQ(window.detail()->objectName(), QStringLiteral("loading"));
    ASSERT_TRUE(waitFor([&] { return window.detail()->objectName() == QStringLiteral("people:all"); }));
    EXPECT_EQ(window.sidebar()->badge(Pane::all), 2);
}

TEST_F(MainWindowTest, TheToolBarsSymbolsFollowTheAppearance)
{
    // The window built in one appearance and shown in the other: the tool bar's palette changes
    // after the window's own, and its symbols take the new colours all the same.
    for (const bool builtDark : {false, true}) {
        SCOPED_TRACE(builtDark ? "built dark" : "built light");
        Theme::apply(builtDark ? QStringLiteral("dark") : QStringLiteral("light"));
        Model model(h.services());
        MainWindow window(model, appServices());
        // No lock: the unlock screen and its field go once the lock service has answered.
        ASSERT_TRUE(waitFor([&] { return !model.locked() && !window.lockView(); }));
        Theme::apply(builtDark ? QStringLiteral("light") : QStringLiteral("dark"));
        QCoreApplication::sendPostedEvents();
        const bool dark = !builtDark;
        EXPECT_TRUE(UiTesting::sameColour(UiTesting::ink(window.reloadAction()->icon()),
                                          Colors::value(NamedColor::accent, dark)));
        auto* search = window.findChild<QLineEdit*>();
        ASSERT_TRUE(search && !search->actions().isEmpty());
        EXPECT_TRUE(UiTesting::sameColour(UiTesting::ink(search->actions().constFirst()->icon()),
                                          Colors::value(NamedColor::gray, dark)));
    }
    Theme::apply(QStringLiteral("light"));
}

TEST_F(MainWindowTest, MissingAccessMovesTheSelectionToSources)
{
    acceptTerms();
    Model model(h.services());
    MainWindow window(model, appServices());
    window.show();
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == 1; }));
    LoadResult denied = resultOf({contact(QStringLiteral("Ayşe"))});
    denied.needsAccess = true;
    finishLoads(model, denied);
    EXPECT_EQ(window.pane(), Pane::sources);
    ASSERT_TRUE(waitFor([&] { return window.detail()->objectName() == QStringLiteral("sources"); }));

    // Every pane but about, backups and settings shows the Sources screen while access is missing.
    window.selectPane(Pane::all);
    EXPECT_EQ(window.detail()->objectName(), QStringLiteral("sources"));
    window.selectPane(Pane::about);
    EXPECT_EQ(window.detail()->objectName(), QStringLiteral("about"));

    // A request from elsewhere selects its pane, also twice in a row.
    window.selectPane(Pane::all);
    for (int i = 0; i < 2; ++i) {
        window.selectPane(Pane::recent);
        window.settingsAction()->trigger();
        EXPECT_EQ(window.pane(), Pane::settings);
        EXPECT_FALSE(model.paneRequest());
    }
}

TEST_F(MainWindowTest, SidebarCountsAndBanners)
{
    acceptTerms();
    Fixtures::storeSetting(Prefs::updateReminderDays, 30);
    Fixtures::storeSetting(Prefs::updateCheckedAt, Dates::toUnix(*h.clock) - 31 * 86400.0);
    Model::Services services = h.services();
    // Five cards in two duplicate groups (a shared name, a shared number): the badge counts groups.
    services.contactsAccess = [] { return AuthorizationStatus::authorized; };
    services.scanCards = [] {
        QList<DupCard> cards(5);
        const char* names[] = {"Ali Veli", "ali veli", "Ayşe", "Ayşe Kaya", "Tek"};
        for (int i = 0; i < 5; ++i) {
            cards[i].id = QString::number(i);
            cards[i].name = QString::fromUtf8(names[i]);
        }
        cards[2].numbers = {QStringLiteral("0532 111 22 33")};
        cards[3].numbers = {QStringLiteral("+90 532 111 2233")};
        return cards;
    };
    Model model(services);
    MainWindow window(model, appServices());
    window.show();
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == 1; }));
    EXPECT_EQ(window.sidebar()->badge(Pane::duplicates), 0);
    EXPECT_FALSE(window.sidebar()->backupBanner()); // no person in Contacts known yet
    ASSERT_TRUE(window.sidebar()->updateBanner());
    EXPECT_EQ(window.sidebar()->badge(Pane::settings), 1);

    LoadResult r = resultOf({contact(QStringLiteral("Ayşe")), contact(QStringLiteral("Ali"))});
    r.sources = {SourceStatus{QStringLiteral("a"), {}, {}, SourceStatus::State::warning, {}, {}},
                 SourceStatus{QStringLiteral("b"), {}, {}, SourceStatus::State::ok, {}, {}},
                 SourceStatus{QStringLiteral("c"), {}, {}, SourceStatus::State::denied, {}, {}}};
    r.backups = {BackupStatus{{}, BackupStatus::State::pending}, BackupStatus{{}, BackupStatus::State::imported}};
    finishLoads(model, r);
    EXPECT_EQ(window.sidebar()->badge(Pane::sources), 3);
    EXPECT_EQ(window.sidebar()->badge(Pane::all), 2);
    ASSERT_TRUE(window.sidebar()->backupBanner());
    EXPECT_EQ(window.sidebar()->backupBannerText(), QStringLiteral("You have no Contacts backup. Make one now."));
    // A banner and the search field are named to a screen reader by what they say.
    const auto name = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    EXPECT_EQ(name(window.sidebar()->backupBanner()), QStringLiteral("You have no Contacts backup. Make one now."));
    EXPECT_EQ(name(window.sidebar()->updateBanner()),
              QStringLiteral("A new version may be out. Look at the download page."));
    QLineEdit* search = nullptr;
    for (QLineEdit* field : window.findChildren<QLineEdit*>())
        if (field->placeholderText() == QStringLiteral("Search name or number"))
            search = field;
    ASSERT_TRUE(search);
    EXPECT_EQ(name(search), QStringLiteral("Search name or number"));
    EXPECT_EQ(window.sidebar()->badge(Pane::backups), 1);
    EXPECT_TRUE(waitFor([&] { return window.sidebar()->badge(Pane::duplicates) == 2; }));

    window.sidebar()->updateBanner()->click();
    EXPECT_EQ(model.settingsTab(), SettingsTab::updates);
    EXPECT_EQ(window.pane(), Pane::settings);
    window.sidebar()->backupBanner()->click();
    EXPECT_EQ(window.pane(), Pane::backups);

    // The reminder switched off: no banner, no badge.
    ASSERT_FALSE(Prefs::write(Prefs::reminderDays, 0));
    EXPECT_FALSE(window.sidebar()->backupBanner());
    EXPECT_EQ(window.sidebar()->badge(Pane::backups), 0);
}

TEST_F(MainWindowTest, ReschedulesTheBackupReminderEachTimeTheContentAppearsWithAcceptedTerms)
{
    Fixtures::storeSetting(Prefs::systemNotification, true);
    Fixtures::storeSetting(Prefs::reminderDays, 90);
    const Date newest = *h.clock - 10 * 86400.0;
    Model::Services services = h.services();
    services.listBackups = [newest] {
        return QList<BackupFile>{{QStringLiteral("/b/new.vcf"), newest, 1},
                                 {QStringLiteral("/b/old.vcf"), newest - 1e6, 1}};
    };
    *h.lockOn = true;
    Model model(services);
    MemoryNotificationCenter center;
    const NotificationRequest stale{BackupReminder::id, QStringLiteral("stale"), {}, true, 1};
    center.pending = {stale};
    MainWindow window(model, WindowTesting::services(center));
    window.show();
    QTest::qWait(20);
    EXPECT_EQ(center.pending, QList<NotificationRequest>{stale}); // locked

    // Neither the terms gate nor accepting it reschedules; the next appearance does.
    Q_EMIT window.lockView()->unlocked();
    ASSERT_TRUE(waitFor([&] { return window.termsGate() != nullptr; }));
    QTest::keyClick(window.termsGate(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == 1; }));
    EXPECT_EQ(center.pending, QList<NotificationRequest>{stale});

    model.lock();
    ASSERT_TRUE(waitFor([&] { return model.locked(); }));
    Q_EMIT window.lockView()->unlocked();
    // Once the centre has said that reminders can work here.
    ASSERT_TRUE(waitFor([&] { return center.pending.size() == 1 && center.pending[0] != stale; }));
    EXPECT_EQ(center.pending[0].identifier, BackupReminder::id);
    EXPECT_EQ(center.pending[0].fireDate, newest + 90 * 86400.0); // the newest backup the model holds

    // Every unlock reschedules from the settings of the moment: turned off, none stays pending.
    Fixtures::storeSetting(Prefs::systemNotification, false);
    model.lock();
    ASSERT_TRUE(waitFor([&] { return model.locked(); }));
    Q_EMIT window.lockView()->unlocked();
    EXPECT_TRUE(center.pending.isEmpty());
    // The load the gate started, then the one the unlocks asked for (folded into one).
    const LoadResult result = resultOf({contact(QStringLiteral("Ayşe"))});
    h.loads->release(result);
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == 2; }));
    h.loads->release(result);
    EXPECT_TRUE(waitFor([&] { return !model.loading(); }));
}

// A reminder left on that this session cannot deliver is turned off at start, for the same reasons
// the permissions tab names: its sender gone, no notification service, no answering user session.
TEST_F(MainWindowTest, AReminderLeftOnThatCannotWorkHereIsTurnedOffInsteadOfShowingOn)
{
    struct Case {
        const char* name;
        bool turkish;
        QString refused; // the centre's own reason
        bool allowed;    // whether the desktop shows notifications
        QString told;
    };
    const QList<Case> cases = {
        {"sender gone", false, QStringLiteral("the sender is missing"), true,
         QStringLiteral("The desktop reminder was turned off. the sender is missing")},
        {"no notification service", false, QString(), false,
         QStringLiteral("The desktop reminder was turned off. Desktop notifications can't be shown in this session.")},
        {"no notification service, Turkish", true, QString(), false,
         QStringLiteral("Masaüstü hatırlatması kapatıldı. Masaüstü bildirimleri bu oturumda gösterilemiyor.")},
    };
    acceptTerms();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lang::set(c.turkish);
        Fixtures::storeSetting(Prefs::systemNotification, true);
        Model model(h.services());
        MemoryNotificationCenter center;
        center.refused = c.refused;
        center.allowed = c.allowed;
        MainWindow window(model, WindowTesting::services(center));
        window.show();
        ASSERT_TRUE(waitFor([&] { return h.loads->started() == released + 1; }));
        ASSERT_TRUE(waitFor([&] { return !Prefs::read(Prefs::systemNotification); }));
        EXPECT_TRUE(center.pending.isEmpty());
        finishLoads(model, resultOf({}));

        // The contacts-backup screen says why beside the switch, once.
        const auto note = [&]() -> QLabel* {
            auto* screen = window.findChild<BackupsScreen*>();
            auto* label = screen ? screen->findChild<QLabel*>(QStringLiteral("reminderNote")) : nullptr;
            return label && label->isVisible() ? label : nullptr;
        };
        model.setPaneRequest(Pane(Pane::backups));
        ASSERT_TRUE(waitFor([&] { return note() != nullptr; }));
        EXPECT_EQ(note()->text(), c.told);
        EXPECT_TRUE(note()->parentWidget()->objectName() == QStringLiteral("reminderCard"));
        model.setPaneRequest(Pane(Pane::about));
        ASSERT_TRUE(waitFor([&] { return !window.findChild<BackupsScreen*>()->isVisible(); }));
        model.setPaneRequest(Pane(Pane::backups));
        ASSERT_TRUE(waitFor([&] { return window.findChild<BackupsScreen*>()->isVisible(); }));
        EXPECT_FALSE(note());
    }
    Lang::set(false);

    // Where reminders can work, one left on stays on and is scheduled.
    Fixtures::storeSetting(Prefs::systemNotification, true);
    Fixtures::storeSetting(Prefs::reminderDays, 30);
    Model model(h.services());
    MemoryNotificationCenter center;
    MainWindow window(model, WindowTesting::services(center));
    window.show();
    ASSERT_TRUE(waitFor([&] { return center.pending.size() == 1; }));
    EXPECT_TRUE(Prefs::read(Prefs::systemNotification));
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == released + 1; }));
    finishLoads(model, resultOf({}));
}

TEST_F(MainWindowTest, BackupBannerCountsTheDaysOfTheNewestBackup)
{
    EXPECT_EQ(Sidebar::backupMessage(1), QStringLiteral("Your last Contacts backup was 1 day ago. Make a new one."));
    EXPECT_EQ(Sidebar::backupMessage(45), QStringLiteral("Your last Contacts backup was 45 days ago. Make a new one."));
    Lang::set(true);
    EXPECT_EQ(Sidebar::backupMessage(45), QStringLiteral("Son rehber yedeğin 45 gün önce. Yenisini al."));
    EXPECT_EQ(Sidebar::backupMessage(std::nullopt), QStringLiteral("Rehberinin yedeği yok. Şimdi al."));
}

TEST_F(MainWindowTest, LockingClosesSheetsAndAutoLockAfterTheTimeAway)
{
    acceptTerms();
    *h.lockOn = true;
    Fixtures::storeSetting(Prefs::autoLockMinutes, 5);
    Model model(h.services());
    MainWindow window(model, appServices());
    window.show();
    model.unlock();
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == 1; }));
    finishLoads(model, resultOf({contact(QStringLiteral("Ayşe"))}));
    window.selectPane(Pane::about);
    auto* about = window.detail()->findChild<QAbstractButton*>();
    ASSERT_TRUE(about);
    for (QAbstractButton* b : window.detail()->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("Terms of Use"))
            b->click();
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<LegalViewer*>(w) && w->isVisible())
                return true;
        return false;
    }));

    // Away for less than the time: still open. Then long enough: locked, and the sheet is gone.
    model.wentBackground();
    *h.clock += 4 * 60;
    model.cameForeground();
    EXPECT_FALSE(model.locked());
    model.wentBackground();
    *h.clock += 5 * 60;
    model.cameForeground();
    EXPECT_TRUE(waitFor([&] { return model.locked(); }));
    ASSERT_TRUE(window.lockView());
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog*>(w)) {
            EXPECT_FALSE(w->isVisible());
        }
    }
    EXPECT_EQ(window.pane(), Pane::about); // kept through the lock
    EXPECT_FALSE(window.settingsAction()->isEnabled());

    // The lock command is Ctrl+Shift+L and only there while a lock is set up.
    EXPECT_EQ(window.lockAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+L")));
    model.setLockEnabled(false);
    EXPECT_FALSE(window.lockAction()->isVisible());
}

// A load published while a backup password is being typed keeps the field, its text and its
// focus: the keys typed next go on into it, never to the sidebar, and the pane stays.
TEST_F(MainWindowTest, ALoadWhileAPasswordIsTypedKeepsItAndThePane)
{
    acceptTerms();
    Model model(h.services());
    MainWindow window(model, appServices());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 20000));
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == 1; }));
    LoadResult r = resultOf({contact(QStringLiteral("Ayşe"))});
    BackupStatus locked;
    locked.info.dir = QStringLiteral("/backups/locked");
    locked.info.deviceName = QStringLiteral("Old iPhone");
    locked.info.encrypted = true;
    r.backups = {locked};
    finishLoads(model, r);
    window.selectPane(Pane::sources);
    ASSERT_TRUE(waitFor([&] { return window.detail()->objectName() == QStringLiteral("sources"); }));
    auto* field = window.detail()->findChild<QLineEdit*>(QStringLiteral("password"));
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("sec"));
    ASSERT_EQ(QApplication::focusWidget(), field);

    model.reload();
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == 2; }));
    finishLoads(model, r);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.detail()->findChild<QLineEdit*>(QStringLiteral("password")), field);
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ret"));
    EXPECT_EQ(field->text(), QStringLiteral("secret"));
    EXPECT_EQ(window.pane(), Pane::sources);
    EXPECT_EQ(window.detail()->objectName(), QStringLiteral("sources"));
}

// Each pane's screen is made the first time it is shown and kept: away and back, it is the same
// object, brought up to date by the loads published meanwhile; the people screen, shown again
// after another, starts from its defaults as a new one did, and keeps its sort between people panes.
TEST_F(MainWindowTest, ScreensAreKeptAcrossPaneChangesAndShowFreshData)
{
    acceptTerms();
    Model model(h.services());
    MainWindow window(model, appServices());
    window.show();
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == 1; }));
    finishLoads(model, resultOf({contact(QStringLiteral("Ayşe"))}));
    ASSERT_TRUE(waitFor([&] { return window.detail()->objectName() == QStringLiteral("people:all"); }));
    auto* people = qobject_cast<PeopleScreen*>(window.detail());
    ASSERT_TRUE(people);
    EXPECT_EQ(people->positions().size(), 1);

    for (const Pane pane : {Pane::about, Pane::backups, Pane::settings, Pane::sources, Pane::duplicates}) {
        SCOPED_TRACE(pane.rawValue().toStdString());
        window.selectPane(pane);
        QWidget* screen = window.detail();
        EXPECT_EQ(screen->objectName(), pane.rawValue());
        window.selectPane(Pane::all);
        EXPECT_EQ(window.detail(), people);
        window.selectPane(pane);
        EXPECT_EQ(window.detail(), screen);
    }

    // A load published while another screen shows reaches the hidden people screen.
    window.selectPane(Pane::all);
    people->setSort(PersonSort::name);
    window.selectPane(Pane::recent);
    EXPECT_EQ(people->filter().sort, PersonSort::name);
    window.selectPane(Pane::about);
    model.reload();
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == 2; }));
    finishLoads(model, resultOf({contact(QStringLiteral("Ayşe")), contact(QStringLiteral("Ali"))}));
    window.selectPane(Pane::all);
    EXPECT_EQ(window.detail(), people);
    EXPECT_EQ(window.detail()->objectName(), QStringLiteral("people:all"));
    EXPECT_EQ(people->positions().size(), 2);
    EXPECT_EQ(people->filter().sort, PersonSort::last);
}

// A section header is no pane: a click on it and the arrow keys leave the chosen pane as it is and
// pass over it; the row the keyboard stands on shows, in either appearance.
TEST_F(MainWindowTest, SidebarHeadersAreNoStopAndTheKeyboardsRowShows)
{
    acceptTerms();
    Model model(h.services());
    MainWindow window(model, appServices());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == 1; }));
    finishLoads(model, resultOf({contact(QStringLiteral("Ayşe"))}));
    auto* list = window.sidebar()->findChild<QListWidget*>();
    ASSERT_TRUE(list);
    for (const char* header : {"Contacts", "Cleanup", "Other", "Setup"}) {
        SCOPED_TRACE(header);
        window.selectPane(Pane::recent);
        const QList<QListWidgetItem*> found = list->findItems(QString::fromUtf8(header), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
        EXPECT_EQ(window.pane(), Pane::recent);
        EXPECT_EQ(window.sidebar()->selected(), Pane::recent);
    }

    list->setFocus();
    const std::tuple<Pane, Qt::Key, Pane> moves[] = {
        {Pane::added, Qt::Key_Down, Pane::candidates},
        {Pane::candidates, Qt::Key_Up, Pane::added},
        {Pane::all, Qt::Key_Up, Pane::all},
        {Pane::protectedPane, Qt::Key_Down, Pane::unknown},
        {Pane::about, Qt::Key_Home, Pane::all},
        {Pane::unknown, Qt::Key_Up, Pane::protectedPane},
        {Pane::sources, Qt::Key_PageUp, Pane::all},
    };
    for (const auto& [from, key, to] : moves) {
        SCOPED_TRACE(from.rawValue().toStdString() + " " + std::to_string(key));
        window.selectPane(from);
        QTest::keyClick(list, key);
        EXPECT_EQ(window.pane(), to);
    }

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::apply(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        QCoreApplication::sendPostedEvents();
        window.selectPane(Pane::recent);
        const QModelIndex selected = list->currentIndex();
        EXPECT_GE(UiTesting::focusContrast(list, selected), 3.0);
        const QModelIndex next = list->model()->index(selected.row() + 1, 0);
        list->selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
        EXPECT_GE(UiTesting::focusContrast(list, next), 3.0);
    }
    Theme::apply(QStringLiteral("light"));
}
