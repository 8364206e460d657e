#include "core/lang.h"
#include "core/prefs.h"
#include "core/workers.h"
#include "engine/archive/archivestore.h"
#include "lock/applock.h"
#include "state/model.h"
#include "tests/lock/locktesting.h"
#include "tests/state/modeltesting.h"
#include "testsupport/memorylockstorage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QSemaphore>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

using namespace ModelTesting;
using Fixtures::ScopedEnv;

namespace {

// A result told apart by its one person, "ad:load<n>".
LoadResult marked(int n)
{
    return resultOf({contact(QStringLiteral("load") + QString::number(n))});
}

QString marker(const Model& m)
{
    return m.result().people.isEmpty() ? QString() : m.result().people.first().id;
}

class ModelTest : public ::testing::Test {
  protected:
    Fixtures::RelocatedHome relocated;
    Harness h;

    void SetUp() override { Lang::set(false); }
};

} // namespace

TEST_F(ModelTest, StartsEmpty)
{
    Model m(h.services());
    finishLockCalls();
    EXPECT_TRUE(m.result().people.isEmpty());
    EXPECT_FALSE(m.loading());
    EXPECT_FALSE(m.loadedOnce());
    EXPECT_EQ(m.activeChannels(), QList<Channel>{Channel::call});
    EXPECT_EQ(m.settingsTab(), SettingsTab::general);
    EXPECT_FALSE(m.paneRequest());
    EXPECT_FALSE(m.locked());
    EXPECT_FALSE(m.lockEnabled());
    EXPECT_FALSE(m.telegramBusy());
    EXPECT_FALSE(m.telegramNote());
    for (Pane p : Pane::allCases)
        EXPECT_EQ(m.count(p), 0);
    EXPECT_TRUE(m.addedYears().isEmpty());
    EXPECT_EQ(h.loads->started(), 0u); // the model starts no load by itself
}

// A reload asked for while one runs is folded into the one waiting; imports are each kept with
// their passwords; results are published in the order asked for; `loading` turns false once.
TEST_F(ModelTest, LoadQueue)
{
    Model m(h.services());
    QStringList published;
    QList<bool> loadingSeen;
    QObject::connect(&m, &Model::resultChanged, [&] { published.append(marker(m)); });
    QObject::connect(&m, &Model::loadingChanged, [&] { loadingSeen.append(m.loading()); });

    m.reload();
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == 1; }));
    m.reload();
    m.reload();
    m.reload(QStringLiteral("backupA"), QStringLiteral("pw-a"));
    m.reload();
    m.reload(QStringLiteral("backupB"));
    m.reload();
    EXPECT_TRUE(m.loading());

    for (int n = 1; n <= 4; ++n) {
        h.loads->release(marked(n));
        if (n < 4) {
            ASSERT_TRUE(waitFor([&] { return h.loads->started() == size_t(n) + 1; }));
        }
        ASSERT_TRUE(waitFor([&] { return published.size() == n; }));
        EXPECT_EQ(m.loading(), n < 4);
        EXPECT_TRUE(m.loadedOnce());
    }
    EXPECT_EQ(published, (QStringList{QStringLiteral("ad:load1"), QStringLiteral("ad:load2"),
                                      QStringLiteral("ad:load3"), QStringLiteral("ad:load4")}));
    EXPECT_EQ(loadingSeen, (QList<bool>{true, false}));

    // The plain reloads went into the first one waiting; both imports ran, in order.
    const auto seen = h.loads->seen();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_FALSE(seen[0].importBackup);
    EXPECT_FALSE(seen[1].importBackup);
    EXPECT_EQ(seen[2].importBackup, QStringLiteral("backupA"));
    EXPECT_EQ(seen[2].password, QStringLiteral("pw-a"));
    EXPECT_EQ(seen[3].importBackup, QStringLiteral("backupB"));
    EXPECT_FALSE(seen[3].password);

    // Idle again: the next reload starts at once.
    m.reload();
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == 5; }));
    h.loads->release(marked(5));
    ASSERT_TRUE(waitFor([&] { return !m.loading(); }));
    EXPECT_EQ(marker(m), QStringLiteral("ad:load5"));
}

// A change to Contacts that was interrupted is finished before the first load reads the store, and
// only then; its line leads every load's errors for as long as the model lives, so that it stays
// where the load's lines are shown whichever load the user looks at.
TEST_F(ModelTest, TheFirstLoadFinishesAnInterruptedSaveFirstAndEveryLoadTellsIt)
{
    const QString line = QStringLiteral("An interrupted deletion from Contacts was finished: 35 more cards were "
                                        "deleted. Backup: /b/silinen-kisiler-2025-06-15-120000.vcf");
    auto steps = std::make_shared<std::vector<std::string>>();
    auto mutex = std::make_shared<std::mutex>();
    const auto step = [steps, mutex](const char* what) {
        std::lock_guard<std::mutex> lock(*mutex);
        steps->push_back(what);
    };
    Model::Services s = h.services();
    s.finishSaves = [step, line]() -> std::optional<QString> {
        step("finish");
        return line;
    };
    s.load = [step, load = s.load](const std::optional<QString>& b, const std::optional<QString>& p) {
        step("load");
        return load(b, p);
    };
    Model m(s);
    LoadResult first = marked(1);
    first.errors = QStringList{QStringLiteral("a reader's line")};
    loadWith(m, *h.loads, first);
    EXPECT_EQ(m.result().errors, (QStringList{line, QStringLiteral("a reader's line")}));
    loadWith(m, *h.loads, marked(2));
    EXPECT_EQ(m.result().errors, QStringList{line});
    std::lock_guard<std::mutex> lock(*mutex);
    EXPECT_EQ(*steps, (std::vector<std::string>{"finish", "load", "load"}));
}

// Every service of the model but the scan is checked where the model is made: one left out of the
// wiring stops the program there, rather than turning the user's first click into "Couldn't save
// the change: bad_function_call".
TEST_F(ModelTest, AServiceLeftOutStopsTheModelWhereItIsMade)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using S = Model::Services;
    // In the order the services are declared, which is the position the message gives.
    const std::function<void(S&)> leaveOut[] = {
        [](S& s) { s.load = {}; },
        [](S& s) { s.dupIgnored = {}; },
        [](S& s) { s.importTelegram = {}; },
        [](S& s) { s.lockIsOn = {}; },
        [](S& s) { s.contactsAccess = {}; },
        [](S& s) { s.groupCards = {}; },
        [](S& s) { s.now = {}; },
        [](S& s) { s.listBackups = {}; },
        [](S& s) { s.setCleanup = {}; },
        [](S& s) { s.setProtected = {}; },
        [](S& s) { s.setDuplicateIgnored = {}; },
        [](S& s) { s.resetIgnoredDuplicates = {}; },
        [](S& s) { s.removeTelegram = {}; },
        [](S& s) { s.setBackupIgnored = {}; },
        [](S& s) { s.finishSaves = {}; },
        [](S& s) { s.archiveLossSeen = {}; },
    };
    for (size_t i = 0; i < std::size(leaveOut); ++i) {
        S s = h.services();
        leaveOut[i](s);
        EXPECT_DEATH(Model{s}, "Model: required service " + std::to_string(i + 1) + " was not handed in");
    }
    // The scan alone may be left out: the model then runs none.
    S s = h.services();
    s.contactsAccess = [] { return AuthorizationStatus::authorized; };
    s.scanCards = {};
    Model m(s);
    const Model::DupState before = m.dupState();
    m.scanDuplicates();
    EXPECT_EQ(m.dupState(), before);
}

// The loads and list writes are the process's owner's work like any other: a load still running
// when the window has closed (a first start on a heavy user's data) is waited for within the
// owner's bounds and then abandoned, never waited for without end by the model that asked for it.
TEST_F(ModelTest, ALoadRunningAtTheEndIsBoundedByTheOwnerOfTheWork)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Workers workers(Workers::Bounds{std::chrono::milliseconds(50), std::chrono::milliseconds(50)});
            Model m(h.services());
            m.reload();
            while (h.loads->started() == 0)
                QThread::msleep(1);
            workers.end(0);
            // Reached only when the owner did not know of the load.
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "abandoned");
}

// A change to Contacts starts its load on the model's own timer, the given wait later and never
// at once.
TEST_F(ModelTest, TheLoadAfterAChangeToContactsWaitsItsDelay)
{
    Model::Services s = h.services();
    s.reloadAfterChange = std::chrono::milliseconds(60);
    Model m(s);
    QElapsedTimer waited;
    waited.start();
    m.contactsChanged();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m.loading());
    ASSERT_TRUE(waitFor([&] { return h.loads->started() == 1; }));
    EXPECT_GE(waited.elapsed(), 60);
    h.loads->release(marked(1));
    ASSERT_TRUE(waitFor([&] { return !m.loading(); }));
    EXPECT_EQ(Model::Services().reloadAfterChange, std::chrono::seconds(2));
}

TEST_F(ModelTest, ActiveChannels)
{
    Model m(h.services());
    auto withStat = [](Person p, Channel c, qint64 count) {
        ChannelStat s;
        s.count = count;
        s.last = 700000000;
        p.stats[c] = s;
        return p;
    };
    const std::pair<QList<Person>, QList<Channel>> cases[] = {
        {{withStat(contact(QStringLiteral("a")), Channel::telegram, 3), contact(QStringLiteral("b"))},
         {Channel::call, Channel::telegram}},
        {{contact(QStringLiteral("a"))}, {Channel::call}},
        // A statistic without a count does not make a channel active.
        {{withStat(withStat(contact(QStringLiteral("a")), Channel::message, 1), Channel::whatsapp, 0),
          withStat(contact(QStringLiteral("b")), Channel::whatsapp, 0)},
         {Channel::call, Channel::message}},
    };
    for (const auto& [people, channels] : cases) {
        m.reload();
        h.loads->release(resultOf(people));
        ASSERT_TRUE(waitFor([&] { return !m.loading(); }));
        EXPECT_EQ(m.activeChannels(), channels);
    }
}

TEST_F(ModelTest, HiddenDuplicateGroupsAreReadAfterEachLoad)
{
    Model m(h.services());
    *h.hidden = QSet<QString>{QStringLiteral("a|b")};
    m.reload();
    h.loads->release(marked(1));
    ASSERT_TRUE(waitFor([&] { return m.loadedOnce(); }));
    // Unreadable: the groups hidden so far stay hidden.
    *h.hidden = std::nullopt;
    m.reload();
    h.loads->release(marked(2));
    ASSERT_TRUE(waitFor([&] { return marker(m) == QStringLiteral("ad:load2"); }));
}

// With a fixed clock: "autoLockMinutes", the time away, whether the lock service says a lock is
// on, and whether the application is already locked.
TEST_F(ModelTest, AutoLock)
{
    struct Case {
        QVariant minutes;
        std::optional<double> away; // none: no resign before
        bool lockOn;
        bool lockedBefore;
        bool lockedAfter;
    };
    const Case cases[] = {
        {1, 59, true, false, false},
        {1, 60, true, false, true},
        {5, 299, true, false, false},
        {5, 300, true, false, true},
        {0, 100000, true, false, false},          // 0: only at launch
        {QVariant(), 100000, true, false, false}, // absent: the same
        {1, std::nullopt, true, false, false},    // no time away recorded
        {1, 3600, false, false, false},           // no lock record: never, whatever lockEnabled says
        {1, 3600, true, true, true},              // locked stays locked
        {1, 5, true, true, true},
    };
    for (const Case& c : cases) {
        Fixtures::storeSetting(Prefs::autoLockMinutes, c.minutes);
        *h.lockOn = c.lockedBefore;
        Model m(h.services());
        finishLockCalls();
        m.setLockEnabled(true);
        *h.lockOn = c.lockOn;
        if (c.away) {
            m.wentBackground();
            *h.clock += *c.away;
        }
        m.cameForeground();
        finishLockCalls();
        EXPECT_EQ(m.locked(), c.lockedAfter) << c.minutes.toInt() << " min, " << c.away.value_or(-1) << " s";
        EXPECT_FALSE(m.backgroundSince());
    }
    Fixtures::storeSetting(Prefs::autoLockMinutes, {});
}

TEST_F(ModelTest, LockAndUnlock)
{
    *h.lockOn = true;
    Model m(h.services());
    finishLockCalls();
    EXPECT_TRUE(m.locked());
    EXPECT_TRUE(m.lockEnabled());
    // The time away stays through an unlock: the automatic lock counts it when the window comes back.
    m.wentBackground();
    const Date away = *h.clock;
    m.unlock();
    EXPECT_FALSE(m.locked());
    EXPECT_EQ(m.backgroundSince(), std::optional<Date>(away));
    m.cameForeground();
    EXPECT_FALSE(m.backgroundSince());
    m.lock();
    finishLockCalls();
    EXPECT_TRUE(m.locked());
    m.unlock();

    // The record went away while the flag still says on: lock() does nothing.
    *h.lockOn = false;
    EXPECT_TRUE(m.lockEnabled());
    m.lock();
    finishLockCalls();
    EXPECT_FALSE(m.locked());
}

// Whether a lock stands is asked on the lock's queue, never while the model is made: the model
// starts locked with the lock not yet known, and the one answer sets both flags, unlocking only
// when no lock stands.
TEST_F(ModelTest, StartsLockedUntilTheLockServiceAnswers)
{
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "a lock stands" : "no lock");
        auto gate = std::make_shared<QSemaphore>();
        Model::Services s = h.services();
        s.lockIsOn = [gate, on] {
            gate->acquire();
            return on;
        };
        Model m(s);
        QCoreApplication::processEvents();
        EXPECT_TRUE(m.locked());
        EXPECT_FALSE(m.lockKnown());
        EXPECT_FALSE(m.lockEnabled());
        gate->release();
        finishLockCalls();
        EXPECT_TRUE(m.lockKnown());
        EXPECT_EQ(m.locked(), on);
        EXPECT_EQ(m.lockEnabled(), on);
    }
}

TEST_F(ModelTest, ALockKnownToStandHidesTheWindowBeforeTheLockServiceAnswers)
{
    *h.lockOn = true;
    auto held = std::make_shared<std::atomic<bool>>(false);
    auto gate = std::make_shared<QSemaphore>();
    Model::Services s = h.services();
    s.lockIsOn = [held, gate] {
        if (*held)
            gate->acquire();
        return true;
    };
    Model m(s);
    finishLockCalls();
    m.unlock();
    *held = true; // the lock service is busy (a password check, a stalled keyring)
    m.lock();
    EXPECT_TRUE(m.locked());
    gate->release();
    finishLockCalls();
    EXPECT_TRUE(m.locked());
}

TEST_F(ModelTest, UpdateReminder)
{
    Model m(h.services());
    const double nowUnix = Dates::toUnix(*h.clock);
    struct Case {
        QVariant days;
        QVariant checkedAt;
        bool due;
    };
    const Case cases[] = {
        {30, nowUnix - 30 * 86400.0, true},
        {30, nowUnix - 30 * 86400.0 + 1, false},
        {90, nowUnix - 365 * 86400.0, true},
        {30, 0.0, false}, // never checked: never due
        {30, QVariant(), false},
        {0, nowUnix - 365 * 86400.0, false},
        {-30, nowUnix - 365 * 86400.0, false},
        {QVariant(), nowUnix - 365 * 86400.0, false},
    };
    for (const Case& c : cases) {
        Fixtures::storeSetting(Prefs::updateReminderDays, c.days);
        Fixtures::storeSetting(Prefs::updateCheckedAt, c.checkedAt);
        EXPECT_EQ(m.updateReminderDue(), c.due) << c.days.toInt() << " " << c.checkedAt.toDouble();
    }
    Fixtures::storeSetting(Prefs::updateReminderDays, {});
    Fixtures::storeSetting(Prefs::updateCheckedAt, {});
}

// Whoever stores a setting, on whichever thread, the screens hear of it from the model on its own
// thread, once per setting stored and with its key; a write the file refuses changes nothing and
// says nothing.
TEST_F(ModelTest, AnnouncesEveryStoredSettingOnItsOwnThread)
{
    Model m(h.services());
    QStringList told;
    bool elsewhere = false;
    QObject::connect(&m, &Model::preferencesChanged, &m, [&](const QString& key) {
        told.append(key);
        elsewhere = elsewhere || QThread::currentThread() != m.thread();
    });
    struct Case {
        const char* what;
        bool onWorker;
        bool unwritable;
        std::function<bool()> store; // true when everything was stored
        QStringList told;
    };
    const Case cases[] = {
        {"write", false, false, [] { return !Prefs::write(Prefs::candidateYears, 3); }, {Prefs::candidateYears.key}},
        {"remove", false, false, [] { return !Prefs::remove(Prefs::lockRecordStored); }, {Prefs::lockRecordStored.key}},
        {"write on a worker",
         true,
         false,
         [] { return !Prefs::write(Prefs::reminderDays, 7); },
         {Prefs::reminderDays.key}},
        {"two writes on a worker",
         true,
         false,
         [] { return !Prefs::write(Prefs::updateReminderDays, 30) && !Prefs::write(Prefs::updateCheckedAt, 5.0); },
         {Prefs::updateReminderDays.key, Prefs::updateCheckedAt.key}},
        {"refused write", false, true, [] { return Prefs::write(Prefs::candidateYears, 5).has_value(); }, {}},
    };
    for (const Case& c : cases) {
        told.clear();
        bool done = false;
        {
            std::optional<Fixtures::UnwritableSettings> unwritable;
            if (c.unwritable)
                unwritable.emplace();
            if (c.onWorker)
                std::thread([&] { done = c.store(); }).join();
            else
                done = c.store();
        }
        EXPECT_TRUE(done) << c.what;
        EXPECT_TRUE(waitFor([&] { return told.size() >= c.told.size(); })) << c.what;
        QCoreApplication::processEvents();
        EXPECT_EQ(told, c.told) << c.what;
    }
    EXPECT_FALSE(elsewhere);
    Fixtures::clearSettings();
}

TEST_F(ModelTest, FieldsTheScreensSet)
{
    Model m(h.services());
    finishLockCalls();
    int tabs = 0, panes = 0, enabled = 0;
    QObject::connect(&m, &Model::settingsTabChanged, [&] { ++tabs; });
    QObject::connect(&m, &Model::paneRequestChanged, [&] { ++panes; });
    QObject::connect(&m, &Model::lockEnabledChanged, [&] { ++enabled; });
    m.setSettingsTab(SettingsTab::updates);
    m.setSettingsTab(SettingsTab::updates);
    EXPECT_EQ(m.settingsTab(), SettingsTab::updates);
    EXPECT_EQ(tabs, 1);
    // The same pane asked for twice is two requests.
    m.setPaneRequest(Pane::settings);
    m.setPaneRequest(std::nullopt);
    m.setPaneRequest(Pane::settings);
    EXPECT_EQ(panes, 3);
    EXPECT_EQ(m.paneRequest(), Pane(Pane::settings));
    m.setLockEnabled(true);
    EXPECT_EQ(enabled, 1);
    EXPECT_FALSE(m.locked());
}

// The model asks the lock service itself: a stored record and an unreadable one both lock, no
// record does not.
TEST_F(ModelTest, LockStateComesFromTheLockService)
{
    Model::Services s = ModelServices::real();
    s.load = h.services().load;
    auto storage = std::make_unique<MemoryLockStorage>();
    MemoryLockStorage& memory = *storage;
    AppLock::setStorage(std::move(storage));
    ASSERT_TRUE(AppLock::save(AppLock::makeConfig(QStringLiteral("a long password"), 1)));
    const auto answered = [&s] {
        auto m = std::make_unique<Model>(s);
        finishLockCalls();
        return m;
    };
    EXPECT_TRUE(answered()->locked());
    memory.failReads = true;
    EXPECT_TRUE(answered()->locked());
    memory.stalled = true;
    EXPECT_TRUE(answered()->locked());
    memory.failReads = false;
    memory.item.reset();
    // A store that gives no answer, where no record was ever stored: no lock.
    EXPECT_FALSE(answered()->locked());
    memory.stalled = false;
    std::unique_ptr<Model> answer = answered();
    Model& m = *answer;
    EXPECT_FALSE(m.locked());
    m.setLockEnabled(true);
    m.lock();
    finishLockCalls();
    EXPECT_FALSE(m.locked());
    AppLock::setStorage(std::make_unique<MemoryLockStorage>());
}

// With a fixed clock: no reminder before someone from Contacts was loaded; then by the newest
// backup's age against the interval.
TEST_F(ModelTest, BackupDue)
{
    auto backups = std::make_shared<QList<BackupFile>>();
    Model::Services s = h.services();
    s.listBackups = [backups] { return *backups; };
    Model m(s);
    for (int days : {0, 30, 90})
        EXPECT_FALSE(m.backupDue(days)) << "before the first load, " << days;

    m.reload();
    h.loads->release(resultOf({}));
    ASSERT_TRUE(waitFor([&] { return m.loadedOnce(); }));
    EXPECT_FALSE(m.backupDue(30)); // nobody in Contacts

    m.reload();
    h.loads->release(resultOf({contact(QStringLiteral("a"))}));
    ASSERT_TRUE(waitFor([&] { return !m.result().people.isEmpty(); }));
    EXPECT_TRUE(m.backupDue(30)); // no backup at all
    EXPECT_FALSE(m.backupDue(0));

    const Date now = *h.clock;
    struct Case {
        double age;
        int days;
        bool due;
    };
    const Case cases[] = {
        {29 * 86400.0 + 23 * 3600.0, 30, false},
        {30 * 86400.0, 30, true},
        {400 * 86400.0, 0, false},
        {400 * 86400.0, -1, false},
        {89 * 86400.0, 90, false},
        {-86400.0, 30, false}, // a backup dated in the future
    };
    for (const Case& c : cases) {
        // The newest backup counts; an older one behind it changes nothing.
        *backups = {BackupFile{QStringLiteral("/b/new.vcf"), now - c.age, 10},
                    BackupFile{QStringLiteral("/b/old.vcf"), now - 1000 * 86400.0, 10}};
        ASSERT_TRUE(backupsReread(m));
        EXPECT_EQ(m.backupDue(c.days), c.due) << c.age / 86400 << " days old, every " << c.days;
    }
}

// The list is read when the model is made, before any window; read again, it is read off the main
// thread, and reads answer in any order: an answer older than the list shown is dropped, and each
// caller hears once a list at least as new as its read is in.
TEST_F(ModelTest, TheBackupListIsReadAgainOffTheMainThreadAndTheNewestReadWins)
{
    struct Reads {
        std::mutex mutex;
        QList<bool> offMain;
        QSemaphore older;
    };
    auto reads = std::make_shared<Reads>();
    const auto listOf = [](const char* name) { return QList<BackupFile>{{QString::fromLatin1(name), 0, 1}}; };
    Model::Services s = h.services();
    s.listBackups = [reads, listOf] {
        qsizetype call = 0;
        {
            const std::lock_guard<std::mutex> lock(reads->mutex);
            call = reads->offMain.size();
            reads->offMain.append(QThread::currentThread() != QCoreApplication::instance()->thread());
        }
        // The first read again is held until the test lets it go; a failed test must not hang.
        if (call == 1 && !reads->older.tryAcquire(1, 60'000))
            ADD_FAILURE() << "the older read was never let go";
        return listOf(call == 0 ? "made" : call == 1 ? "older" : "newer");
    };
    const auto calls = [reads] {
        const std::lock_guard<std::mutex> lock(reads->mutex);
        return reads->offMain.size();
    };
    Model m(s);
    EXPECT_EQ(m.backupFiles(), listOf("made"));
    int changes = 0;
    QObject::connect(&m, &Model::backupFilesChanged, [&] { ++changes; });

    bool olderHeard = false;
    bool newerHeard = false;
    m.rereadBackups([&] { olderHeard = true; });
    ASSERT_TRUE(waitFor([&] { return calls() == 2; }));
    m.rereadBackups([&] { newerHeard = true; });
    ASSERT_TRUE(waitFor([&] { return newerHeard; }));
    EXPECT_EQ(m.backupFiles(), listOf("newer"));
    EXPECT_TRUE(olderHeard); // the newer list tells all the older read could
    EXPECT_EQ(changes, 1);

    // The older answer comes last and changes nothing.
    reads->older.release();
    ASSERT_TRUE(waitFor([&] { return m.findChildren<QFutureWatcherBase*>().isEmpty(); }));
    EXPECT_EQ(m.backupFiles(), listOf("newer"));
    EXPECT_EQ(changes, 1);
    const std::lock_guard<std::mutex> lock(reads->mutex);
    EXPECT_EQ(reads->offMain, (QList<bool>{false, true, true}));
}
