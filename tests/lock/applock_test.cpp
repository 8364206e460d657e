#include "core/io/userlock.h"
#include "tests/common/fixtures.h"
#include "tests/lock/locktesting.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <functional>
#include <limits>
#include <thread>

#include <sys/stat.h>

using AppLock::Attempt;
using AppLock::Status;

namespace {

const QString wrongPassword = QStringLiteral("yanlış şifre");

} // namespace

TEST_F(LockTest, WithoutARecordEverythingOpensAndNothingIsStored)
{
    EXPECT_EQ(AppLock::status(), Status::off);
    EXPECT_FALSE(AppLock::isEnabled());
    for (const QString& typed : {QString(), wrongPassword, password})
        EXPECT_EQ(AppLock::tryPassword(typed, t0), Attempt::ok());
    EXPECT_EQ(AppLock::tryCode(QString(), t0), Attempt::ok());
    EXPECT_EQ(AppLock::authorize(wrongPassword, t0), Attempt::ok());
    EXPECT_EQ(store->writes, 0);
    EXPECT_FALSE(store->item.has_value());
}

TEST_F(LockTest, SaveLoadAndDisable)
{
    const LockConfig c = AppLock::makeConfig(password, 1);
    EXPECT_EQ(c.salt.size(), 16);
    EXPECT_EQ(c.hash.size(), 32);
    EXPECT_EQ(c.rounds, 1);
    EXPECT_FALSE(c.twoStep());
    EXPECT_TRUE(c.recovery.isEmpty());
    EXPECT_EQ(c.failures, 0);
    EXPECT_EQ(c.lockedUntil, 0);
    EXPECT_EQ(c.lastStep, 0);
    EXPECT_NE(AppLock::makeConfig(password, 1).salt, c.salt);

    ASSERT_TRUE(AppLock::save(c));
    const AppLock::Loaded loaded = AppLock::load();
    EXPECT_EQ(loaded.status, Status::on);
    ASSERT_TRUE(loaded.config.has_value());
    EXPECT_EQ(*loaded.config, c);
    EXPECT_TRUE(AppLock::isEnabled());
    EXPECT_TRUE(AppLock::matches(password, c));
    EXPECT_FALSE(AppLock::matches(wrongPassword, c));

    EXPECT_TRUE(AppLock::disable());
    EXPECT_FALSE(AppLock::isEnabled());
    // A refused removal says so: the lock is still on.
    ASSERT_TRUE(AppLock::save(c));
    store->failRemoves = true;
    EXPECT_FALSE(AppLock::disable());
    EXPECT_TRUE(AppLock::isEnabled());
}

// The lock failed open: a record that could not be read counted as no lock.
TEST_F(LockTest, AnUnreadableRecordKeepsTheLockClosed)
{
    const QByteArray secret(20, '\x07');
    const QByteArray undecodable = QByteArrayLiteral("{\"salt\":");
    const struct {
        const char* what;
        std::function<void()> arrange;
        Status status = Status::unreadable;
        Attempt attempt = Attempt::unreadable();
    } cases[] = {
        {"the store cannot be read", [&] { store->failReads = true; }},
        // Damaged rather than unreadable: trying again cannot help, only removing it.
        {"what it holds does not decode", [&] { store->item = undecodable; }, Status::damaged, Attempt::damaged()},
        // Where no password store runs, a lock set up earlier is not "no lock" either.
        {"no password store runs", [&] { store->noStore = true; }, Status::unreadable, Attempt::noStore()},
        {"no storage was installed",
         [&] {
             AppLock::setStorage(nullptr);
             store = nullptr;
         }},
    };
    for (const auto& c : cases) {
        SetUp();
        lock(secret);
        c.arrange();
        auto writes = [&] { return store ? store->writes : 0; };
        const int before = writes();
        EXPECT_EQ(AppLock::status(), c.status) << c.what;
        EXPECT_TRUE(AppLock::isEnabled()) << c.what;
        EXPECT_FALSE(AppLock::load().reason.isEmpty()) << c.what;
        for (const QString& typed : {QString(), wrongPassword, password}) {
            EXPECT_EQ(AppLock::tryPassword(typed, t0), c.attempt) << c.what;
            EXPECT_EQ(AppLock::authorize(typed, t0), c.attempt) << c.what;
        }
        EXPECT_EQ(AppLock::tryCode(AppLock::totp(secret, AppLock::step(t0)), t0), c.attempt) << c.what;
        EXPECT_EQ(writes(), before) << c.what;
    }
    // Trying again once the store answers works as usual.
    SetUp();
    lock();
    store->failReads = true;
    EXPECT_EQ(AppLock::tryPassword(password, t0), Attempt::unreadable());
    store->failReads = false;
    EXPECT_EQ(AppLock::tryPassword(password, t0), Attempt::ok());

    EXPECT_EQ(AppLock::unreadableText(), QStringLiteral("Couldn't read the lock record"));
    Lang::set(true);
    EXPECT_EQ(AppLock::unreadableText(), QStringLiteral("Kilit kaydı okunamadı"));
}

// A damaged record says so and how to remove it: the item's name and the one command, which names
// the attributes the record is stored under.
TEST_F(LockTest, TheDamagedRecordTextNamesTheItemAndTheCommandThatRemovesIt)
{
    const QString command = QStringLiteral("secret-tool clear service com.vantrell.korvalo.lock account config");
    EXPECT_EQ(AppLock::removeCommand(), command);
    EXPECT_EQ(LockStorage::recordService, QStringLiteral("com.vantrell.korvalo.lock"));
    EXPECT_EQ(LockStorage::recordAccount, QStringLiteral("config"));
    for (const bool turkish : {false, true}) {
        Lang::set(turkish);
        const QString text = AppLock::damagedText();
        EXPECT_TRUE(text.startsWith(turkish ? QStringLiteral("Kilit kaydı bozuk")
                                            : QStringLiteral("The lock record is damaged")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\"Korvalo kilidi\""))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(command)) << text.toStdString();
        EXPECT_EQ(AppLock::refusalText(Attempt::damaged()), text);
    }
}

TEST_F(LockTest, PasswordRules)
{
    const QString decomposed = QStringLiteral("s\u0327ifre1234"); // "ş" as s + combining cedilla
    const QString composed = QStringLiteral("\u015fifre1234");
    const struct {
        QString password, repeated;
        std::optional<QString> problem;
    } cases[] = {
        {QStringLiteral("1234567"), QStringLiteral("x"), QStringLiteral("The password must be at least 8 characters.")},
        {QString(), QString(), QStringLiteral("The password must be at least 8 characters.")},
        // Seven characters as the user sees them, though more code units.
        {QStringLiteral("s\u0327s\u0327s\u0327s\u0327s\u0327s\u0327s\u0327"), QString(),
         QStringLiteral("The password must be at least 8 characters.")},
        {QStringLiteral("12345678"), QStringLiteral("12345679"), QStringLiteral("The two passwords don't match.")},
        {QStringLiteral("12345678"), QStringLiteral("12345678"), std::nullopt},
        {composed, decomposed, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppLock::problem(c.password, c.repeated), c.problem) << c.password.toStdString();
    Lang::set(true);
    EXPECT_EQ(AppLock::problem(QStringLiteral("kısa"), QString()), QStringLiteral("Şifre en az 8 karakter olmalı."));
    EXPECT_EQ(AppLock::problem(QStringLiteral("12345678"), QString()), QStringLiteral("İki şifre aynı değil."));

    // The same text typed with a decomposed accent unlocks a record made from the composed form.
    const LockConfig c = AppLock::makeConfig(composed, 1);
    EXPECT_TRUE(AppLock::matches(decomposed, c));
    EXPECT_TRUE(AppLock::derive(decomposed, c.salt, 1) == AppLock::derive(composed, c.salt, 1));
}

TEST_F(LockTest, ComparisonAndDelays)
{
    EXPECT_TRUE(AppLock::same({}, {}));
    EXPECT_TRUE(AppLock::same("abc", "abc"));
    EXPECT_FALSE(AppLock::same("abc", "abd"));
    EXPECT_FALSE(AppLock::same("abc", "abcd"));
    EXPECT_FALSE(AppLock::same({}, QByteArray(1, '\0')));

    const struct {
        qint64 failures;
        double wait;
    } delays[] = {{-3, 0},
                  {0, 0},
                  {1, 0},
                  {4, 0},
                  {5, 30},
                  {6, 60},
                  {7, 120},
                  {8, 240},
                  {9, 480},
                  {10, 900},
                  {15, 900},
                  {1000, 900},
                  {std::numeric_limits<qint64>::max(), 900}};
    for (const auto& d : delays)
        EXPECT_EQ(AppLock::delay(d.failures), d.wait) << d.failures;
}

TEST_F(LockTest, WrongPasswordsLeadToGrowingWaits)
{
    lock();
    for (qint64 left = 4; left >= 1; --left)
        EXPECT_EQ(AppLock::tryPassword(wrongPassword, t0), Attempt::wrong(left));
    EXPECT_EQ(AppLock::tryPassword(wrongPassword, t0), Attempt::wait(30));
    EXPECT_EQ(stored().failures, 5);
    EXPECT_EQ(stored().lockedUntil, t0 + 30);

    // During the wait everything is refused unread, the right password too, with the time left
    // rounded up, and nothing is stored.
    const int writes = store->writes;
    EXPECT_EQ(AppLock::tryPassword(password, t0 + 0.8), Attempt::wait(30));
    EXPECT_EQ(AppLock::tryPassword(wrongPassword, t0 + 29.5), Attempt::wait(1));
    EXPECT_EQ(AppLock::authorize(password, t0 + 10), Attempt::wait(20));
    EXPECT_EQ(store->writes, writes);

    // A wait ends only by time and leaves the count: every wrong password after one starts the
    // next, longer one.
    double now = t0 + 30;
    for (const qint64 wait : {60, 120, 240, 480, 900, 900, 900}) {
        EXPECT_EQ(AppLock::tryPassword(wrongPassword, now), Attempt::wait(wait));
        now += double(wait);
    }
    EXPECT_EQ(stored().failures, 12);

    // The right password after the last wait resets both counters.
    EXPECT_EQ(AppLock::tryPassword(password, now), Attempt::ok());
    EXPECT_EQ(stored().failures, 0);
    EXPECT_EQ(stored().lockedUntil, 0);
    EXPECT_EQ(AppLock::tryPassword(wrongPassword, now), Attempt::wrong(4));
}

TEST_F(LockTest, TheRightPasswordWithTwoStepAsksForTheCode)
{
    LockConfig c = lock(QByteArray(20, 'k'));
    c.failures = 3;
    put(c);
    EXPECT_EQ(AppLock::tryPassword(password, t0), Attempt::codeNeeded());
    EXPECT_EQ(stored().failures, 3);
    EXPECT_EQ(store->writes, 0);

    // The settings' check resets the counters whatever two-step says, and writes only then.
    EXPECT_EQ(AppLock::authorize(password, t0), Attempt::ok());
    EXPECT_EQ(stored().failures, 0);
    EXPECT_EQ(store->writes, 1);
    EXPECT_EQ(AppLock::authorize(password, t0), Attempt::ok());
    EXPECT_EQ(store->writes, 1);
    // Its wrong answers count on the same counters as the unlock screen's.
    EXPECT_EQ(AppLock::authorize(wrongPassword, t0), Attempt::wrong(4));
    EXPECT_EQ(AppLock::tryPassword(wrongPassword, t0), Attempt::wrong(3));
}

// Round counts came from storage unchecked: a huge one hung the window, 0 failed.
TEST_F(LockTest, RoundCountsOutsideTheAcceptedRangeNeverMatch)
{
    LockConfig c = lock();
    for (const qint64 rounds : {qint64(0), qint64(-1), AppLock::maxRounds + 1, std::numeric_limits<qint64>::max(),
                                std::numeric_limits<qint64>::min()}) {
        c.rounds = rounds;
        EXPECT_FALSE(AppLock::matches(password, c)) << rounds;
        EXPECT_THROW((void)AppLock::derive(password, c.salt, rounds), Crypto::CryptoError) << rounds;
    }
    c.rounds = 0;
    put(c);
    EXPECT_EQ(AppLock::tryPassword(password, t0), Attempt::wrong(4));
    // The edge of the range itself is accepted.
    EXPECT_TRUE(AppLock::matches(password, AppLock::makeConfig(password, 1)));
}

// Failed writes of the counters were ignored: guessing went on without limit.
TEST_F(LockTest, FailedWritesDoNotResetTheCounting)
{
    lock();
    store->failWrites = true;
    for (qint64 left = 4; left >= 1; --left)
        EXPECT_EQ(AppLock::tryPassword(wrongPassword, t0), Attempt::wrong(left));
    EXPECT_EQ(AppLock::tryPassword(wrongPassword, t0), Attempt::wait(30));
    EXPECT_EQ(AppLock::tryPassword(password, t0 + 10), Attempt::wait(20));
    EXPECT_EQ(AppLock::tryPassword(wrongPassword, t0 + 30), Attempt::wait(60));
    EXPECT_EQ(stored().failures, 0); // the storage never took any of it

    // What the service hands out carries the process's count, so the settings cannot save it away.
    EXPECT_EQ(AppLock::load().config->failures, 6);
    EXPECT_EQ(AppLock::load().config->lockedUntil, t0 + 90);

    // A success that could not be stored: the stored count is not lowered by it either.
    store->failWrites = false;
    LockConfig c = stored();
    c.failures = 2;
    put(c);
    store->failWrites = true;
    EXPECT_EQ(AppLock::tryPassword(password, t0 + 90), Attempt::ok());
    EXPECT_EQ(AppLock::tryPassword(wrongPassword, t0 + 90), Attempt::wrong(2));

    // Another record (a new password) starts its own count.
    store->failWrites = false;
    lock();
    EXPECT_EQ(AppLock::tryPassword(wrongPassword, t0 + 90), Attempt::wrong(4));
}

// Waits followed the wall clock: a clock set back locked the user out for as long as it went back.
TEST_F(LockTest, AWaitNeverOutlastsWhatItsCountAllows)
{
    const double tenYears = 10 * 365.25 * 86400;
    for (const bool writesFail : {false, true}) {
        SetUp();
        // Five failures recorded while the clock ran ten years ahead.
        LockConfig c = lock();
        c.failures = 5;
        c.lockedUntil = t0 + tenYears + 30;
        put(c);
        store->failWrites = writesFail;
        EXPECT_EQ(AppLock::tryPassword(password, t0), Attempt::wait(30)) << writesFail;
        EXPECT_EQ(AppLock::tryPassword(password, t0 + 12), Attempt::wait(18)) << writesFail;
        EXPECT_EQ(AppLock::tryPassword(password, t0 + 30), Attempt::ok()) << writesFail;
    }

    // The clock set back during a wait the process started itself.
    SetUp();
    LockConfig c = lock();
    c.failures = 9;
    put(c);
    EXPECT_EQ(AppLock::tryPassword(wrongPassword, t0), Attempt::wait(900));
    EXPECT_EQ(AppLock::tryPassword(password, t0 - tenYears), Attempt::wait(900));
    EXPECT_EQ(AppLock::tryPassword(password, t0 - tenYears + 900), Attempt::ok());

    // A wait in a record whose count brings none is no wait.
    SetUp();
    c = lock();
    c.lockedUntil = t0 + 3600;
    put(c);
    EXPECT_EQ(AppLock::tryPassword(password, t0), Attempt::ok());
}

// Once the application names its window's thread, key derivation and the storage are refused
// there (a debug build stops) and run anywhere else; until then any thread may call them, so that
// tests and tools can.
TEST_F(LockTest, SlowCallsAreKeptOffTheNamedThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto allowedOnAnotherThread = [] {
        bool allowed = false;
        std::thread([&] { allowed = AppLock::slowCallsAllowedHere(); }).join();
        return allowed;
    };
    lock();
    EXPECT_TRUE(AppLock::slowCallsAllowedHere());
    AppLock::keepOffThread(QThread::currentThread());
    EXPECT_FALSE(AppLock::slowCallsAllowedHere());
    EXPECT_TRUE(allowedOnAnotherThread());
    // On the worker the service works as ever.
    Attempt answer;
    std::thread([&] { answer = AppLock::tryPassword(password, t0); }).join();
    EXPECT_EQ(answer, Attempt::ok());
    // Here a debug build stops; a release build (without the check) goes on.
    EXPECT_DEBUG_DEATH(AppLock::derive(password, QByteArray(16, 'x'), 1), "slow lock call");
    EXPECT_DEBUG_DEATH(AppLock::load(), "slow lock call");
    AppLock::keepOffThread(nullptr);
    EXPECT_TRUE(AppLock::slowCallsAllowedHere());
}

// A test program names its own refusal of a slow call on its main thread, which holds in every
// build: the call is named to it (and still runs); other threads never reach it.
TEST_F(LockTest, ANamedRefusalHearsOfEverySlowCallOnTheNamedThreadInEveryBuild)
{
    static QStringList refused;
    refused.clear();
    lock();
    AppLock::keepOffThread(QThread::currentThread(),
                           [](const char* what) { refused.append(QString::fromLatin1(what)); });
    std::thread([] { AppLock::load(); }).join();
    EXPECT_TRUE(refused.isEmpty());
    EXPECT_EQ(AppLock::tryPassword(password, t0), Attempt::ok());
    EXPECT_TRUE(refused.contains(QStringLiteral("AppLock::storage")));
    EXPECT_TRUE(refused.contains(QStringLiteral("AppLock::derive")));
    const qsizetype heard = refused.size();
    AppLock::keepOffThread(nullptr);
    AppLock::load();
    EXPECT_EQ(refused.size(), heard);
}

// With no password store running, a lock set up earlier told the user to unlock the store: it says
// that none runs, in both languages, at the unlock and in the settings.
TEST_F(LockTest, ALockWhoseStoreDoesNotRunSaysThatNoneRuns)
{
    lock();
    store->noStore = true;
    const AppLock::Loaded loaded = AppLock::load();
    EXPECT_EQ(loaded.status, Status::unreadable);
    EXPECT_TRUE(loaded.noStore);
    const struct {
        bool turkish;
        QString says;
    } cases[] = {
        {false, QStringLiteral("No password store is running, and the lock's record is kept in one (GNOME Keyring, "
                               "KWallet). Start it and try again.")},
        {true, QStringLiteral("Çalışan bir parola deposu yok; kilidin kaydı bir parola deposunda duruyor (GNOME "
                              "Anahtarlığı, KWallet). Onu başlatıp tekrar dene.")},
    };
    for (const auto& c : cases) {
        Lang::set(c.turkish);
        EXPECT_EQ(AppLock::storeProblemText(loaded), c.says);
        EXPECT_EQ(AppLock::refusalText(AppLock::tryPassword(password, t0)), c.says);
        EXPECT_FALSE(c.says.contains(AppLock::unreadableAdvice()));
    }
}

// Two processes on one record: each kept what its own wrong attempts had counted and laid it over
// the record, so a success stored by the other was undone by the next read here.
TEST_F(LockTest, ASuccessStoredElsewhereIsNotUndoneByThisProcesssCount)
{
    LockConfig c = lock();
    EXPECT_EQ(AppLock::tryPassword(wrongPassword, t0), Attempt::wrong(4));
    EXPECT_EQ(AppLock::tryPassword(wrongPassword, t0), Attempt::wrong(3));
    // The other window unlocks: the stored count goes back to 0.
    c.failures = 0;
    put(c);
    EXPECT_EQ(AppLock::load().config->failures, 0);
    EXPECT_EQ(AppLock::tryPassword(wrongPassword, t0), Attempt::wrong(4));
    EXPECT_EQ(stored().failures, 1);
}

// Every attempt and every change reads, changes and writes the record in one turn that another
// process waits for; nested checks (a change's current password) share it. While another process
// keeps the record, nothing is read or written, and the user is told to try again.
TEST_F(LockTest, EveryAttemptAndChangeIsOneTurnThatAnotherProcessWaitsFor)
{
    Fixtures::Scratch scratch;
    const QString folder = scratch.path("locks");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    store->turnFolder = folder;
    lock(QByteArray(20, '\x07'));

    const std::function<bool()> calls[] = {
        [&] { return AppLock::tryPassword(wrongPassword, t0).kind == Attempt::Kind::wrong; },
        [&] { return AppLock::tryCode(QStringLiteral("000000"), t0).kind == Attempt::Kind::wrong; },
        [&] { return AppLock::authorize(password, t0) == Attempt::ok(); },
        [&] { return AppLock::authorizeChange(password, t0).done; },
        [&] { return AppLock::replaceRecoveryCodes(password, t0).done; },
        [&] { return AppLock::changePassword(password, password, password, t0, 1).done; },
        [&] { return AppLock::disableTwoStep(password, t0).done; },
        [&] { return AppLock::remove(password, t0).done; },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        const int turns = store->turns;
        EXPECT_TRUE(calls[i]()) << i;
        EXPECT_EQ(store->turns, turns + 1) << i;
    }

    lock();
    const UserLock other = UserLock::take(QStringLiteral("record.lock"), std::chrono::milliseconds(0), folder);
    ASSERT_TRUE(other.held());
    const int reads = store->reads;
    const int writes = store->writes;
    EXPECT_EQ(AppLock::tryPassword(wrongPassword, t0), Attempt::busy());
    EXPECT_EQ(AppLock::tryCode(QStringLiteral("000000"), t0), Attempt::busy());
    EXPECT_EQ(AppLock::authorize(password, t0), Attempt::busy());
    EXPECT_EQ(store->reads, reads);
    const AppLock::Change change = AppLock::changePassword(password, password, password, t0, 1);
    EXPECT_FALSE(change.done);
    EXPECT_EQ(change.message, QStringLiteral("Another Korvalo is reading or changing the lock record and hasn't let go "
                                             "of it. Wait a moment and try again."));
    EXPECT_EQ(AppLock::enable(password, password, 1).message, AppLock::busyText());
    EXPECT_EQ(store->writes, writes);
    EXPECT_EQ(stored().failures, 0);
    Lang::set(true);
    EXPECT_EQ(AppLock::refusalText(Attempt::busy()),
              QStringLiteral("Başka bir Korvalo kilit kaydını okuyor ya da değiştiriyor ve bırakmadı. Biraz bekleyip "
                             "tekrar dene."));
}

// Where no lock file can keep the record's turn between processes (no folder of the user's own),
// every attempt and change went ahead unguarded, and wrong passwords in two windows counted over
// each other's. They are refused, nothing read or written, with the places and why.
TEST_F(LockTest, WithoutAPlaceForTheTurnNothingIsReadOrChanged)
{
    Fixtures::Scratch scratch;
    QFile file(scratch.path("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    store->turnFolder = scratch.path("file");
    lock(QByteArray(20, '\x07'));
    const QString reason = scratch.path("file") + QStringLiteral(": Not a folder");
    const int reads = store->reads;
    const int writes = store->writes;

    const Attempt attempts[] = {AppLock::tryPassword(wrongPassword, t0), AppLock::tryCode(QStringLiteral("000000"), t0),
                                AppLock::authorize(password, t0)};
    for (const Attempt& attempt : attempts) {
        EXPECT_EQ(attempt.kind, Attempt::Kind::unguarded);
        EXPECT_EQ(attempt.reason, reason);
    }
    EXPECT_EQ(store->reads, reads);
    const QString said = QStringLiteral("The lock record was left alone: Korvalo takes turns on it with a lock file in "
                                        "a folder of your own, so that two windows never count attempts over each "
                                        "other's, and no such folder can be used (") +
                         reason +
                         QStringLiteral("). Free some space in /tmp or make sure your home folder can be written to, "
                                        "then try again.");
    EXPECT_EQ(AppLock::refusalText(attempts[0]), said);
    const AppLock::Change changes[] = {AppLock::changePassword(password, password, password, t0, 1),
                                       AppLock::enable(password, password, 1), AppLock::remove(password, t0)};
    for (const AppLock::Change& change : changes) {
        EXPECT_FALSE(change.done);
        EXPECT_EQ(change.message, said);
    }
    EXPECT_EQ(store->writes, writes);
    EXPECT_EQ(stored().failures, 0);
    Lang::set(true);
    EXPECT_TRUE(AppLock::refusalText(attempts[0]).startsWith(QStringLiteral("Kilit kaydına dokunulmadı")));
    EXPECT_TRUE(AppLock::refusalText(attempts[0]).contains(reason));
}
