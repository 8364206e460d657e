// The rules by which the settings change the lock record, run by the lock service.
#include "tests/lock/locktesting.h"

namespace {

using AppLock::Attempt;
using AppLock::Change;
using AppLock::Status;
using Cause = AppLock::Change::Cause;

// newPassword has 13 characters, above the minimum of 8, so a refusal that involves it comes from
// another rule. These constants sit at namespace scope so that the lambdas below can use them
// without capturing anything.
const QString newPassword = QStringLiteral("yeni şifre 22");
const QString wrongPassword = QStringLiteral("yanlış şifre");
const QByteArray secret(20, '\x05');

// Adds typed codes to the shared fixture. `code` is static, like `password` and `t0` in LockTest,
// because the tables of changes call it from lambdas that capture nothing.
class LockChangeTest : public LockTest {
  protected:
    // The current step's code of `secret`, typed with a blank in the middle.
    static QString code(double now = t0)
    {
        QString c = AppLock::totp(secret, AppLock::step(now));
        // "123456" becomes "123 456", so a success with this text also shows that the blank is
        // ignored.
        c.insert(3, u' ');
        return c;
    }
};

} // namespace

// Takes enable through its refusals one by one, each with input that can only fail at the point
// being checked, then turns the lock on and tries again over a sound record and over a damaged
// one. The last argument is the PBKDF2 round count, kept at 1 for speed.
TEST_F(LockChangeTest, TurningTheLockOnChecksTheNewPasswordAndNeverWritesOverALock)
{
    // The password's rules, then the storage: nothing is stored on a refusal.
    Change c = AppLock::enable(QStringLiteral("kısa"), QStringLiteral("kısa"), 1);
    // The two entries are equal and four characters long, so only the length rule can refuse them.
    EXPECT_FALSE(c.done);
    EXPECT_EQ(c.cause, Cause::input);
    EXPECT_EQ(c.message, QStringLiteral("The password must be at least 8 characters."));
    // Both passwords are long enough (13 and 11 characters), so only the comparison can fail.
    c = AppLock::enable(newPassword, password, 1);
    EXPECT_EQ(c.message, QStringLiteral("The two passwords don't match."));
    store->failWrites = true;
    // Valid input now gets as far as the storage, and the cause changes from input to storage. The
    // lock in the answer must still be off, since no record was stored.
    c = AppLock::enable(newPassword, newPassword, 1);
    EXPECT_FALSE(c.done);
    EXPECT_EQ(c.cause, Cause::storage);
    EXPECT_EQ(c.message, QStringLiteral("The lock record couldn't be saved (password store)."));
    EXPECT_EQ(c.lock.status, Status::off);
    EXPECT_FALSE(store->item);
    // Where no password store runs, the load says so and turning the lock on says why it cannot.
    store->failWrites = false;
    // A missing store is kept apart from a failed write: it has its own message, and the returned
    // lock carries the flag as well.
    store->noStore = true;
    EXPECT_TRUE(AppLock::load().noStore);
    c = AppLock::enable(newPassword, newPassword, 1);
    EXPECT_FALSE(c.done);
    EXPECT_EQ(c.message, AppLock::noStoreText());
    EXPECT_TRUE(c.lock.noStore);
    EXPECT_FALSE(store->item);
    // The flag follows the storage and doesn't stick: once a store runs again, the next load
    // clears it and enable works.
    store->noStore = false;
    EXPECT_FALSE(AppLock::load().noStore);

    c = AppLock::enable(newPassword, newPassword, 1);
    EXPECT_TRUE(c.done);
    EXPECT_EQ(c.message, QStringLiteral("The lock is on. The password will be asked the next time the app opens."));
    EXPECT_EQ(c.lock.status, Status::on);
    EXPECT_TRUE(AppLock::matches(newPassword, stored()));
    EXPECT_FALSE(stored().twoStep());

    // A lock set up meanwhile (by another window) is never overwritten; a damaged one neither.
    const QByteArray before = *store->item;
    c = AppLock::enable(password, password, 1);
    EXPECT_FALSE(c.done);
    EXPECT_EQ(c.message, QStringLiteral("A lock was set up in the meantime; no password was changed."));
    EXPECT_EQ(*store->item, before);
    // Cut-off JSON can't be decoded and gives damaged, not off. If it counted as no lock, enable
    // would replace it.
    store->item = QByteArrayLiteral("{\"salt\":");
    c = AppLock::enable(password, password, 1);
    EXPECT_EQ(c.lock.status, Status::damaged);
    EXPECT_EQ(c.message, AppLock::damagedText());
    EXPECT_EQ(*store->item, QByteArrayLiteral("{\"salt\":"));
}

TEST_F(LockChangeTest, AWrongCurrentPasswordIsCountedAndToldAsWrongUpToTheOneThatStartsTheWait)
{
    lock();
    // All five attempts are made at t0, so the wait that the fifth one starts ends at t0 + 30.
    for (int i = 1; i <= 5; ++i) {
        const Change c = AppLock::changePassword(wrongPassword, newPassword, newPassword, t0, 1);
        EXPECT_FALSE(c.done);
        EXPECT_EQ(c.cause, Cause::current);
        // The fifth starts the wait and is still told as what it was.
        EXPECT_EQ(c.message, QStringLiteral("The current password is wrong.")) << i;
        // The count must be the same in the storage and in the returned lock, so that a caller
        // showing the answer isn't behind the record.
        EXPECT_EQ(stored().failures, i);
        EXPECT_EQ(c.lock.config->failures, i);
    }
    // Now the wait refuses even the right password, unread.
    Change c = AppLock::disableTwoStep(password, t0 + 1);
    // At t0 + 1 there are 30 - 1 = 29 seconds left. The count stays at 5, because an attempt made
    // during the wait is not a failure.
    EXPECT_EQ(c.message, QStringLiteral("Too many wrong attempts. Try again in 29 seconds."));
    EXPECT_EQ(c.cause, Cause::current);
    EXPECT_EQ(stored().failures, 5);
    // After it, the right password resets the counters even when the action then fails.
    c = AppLock::changePassword(password, newPassword, QStringLiteral("başka bir şifre"), t0 + 31, 1);
    // The cause moves from current to input: at t0 + 31 the current password passed, and the new
    // pair is what was refused. The reset is stored although the password change is not, so the
    // old password still matches.
    EXPECT_EQ(c.cause, Cause::input);
    EXPECT_EQ(c.message, QStringLiteral("The two passwords don't match."));
    EXPECT_EQ(stored().failures, 0);
    EXPECT_EQ(stored().lockedUntil, 0);
    EXPECT_TRUE(AppLock::matches(password, stored()));

    // The same in Turkish.
    Lang::set(true);
    c = AppLock::remove(wrongPassword, t0 + 40);
    EXPECT_EQ(c.message, QStringLiteral("Geçerli şifre yanlış."));
}

// Each change keeps what it must keep, and a storage that refuses the write changes nothing: the
// record stays as it was, the answer says so, and no recovery code that would not work is given.
TEST_F(LockChangeTest, EachRuleChangesWhatItMustAndAFailedWriteChangesNothing)
{
    // Each row's change runs twice, first with writes failing and then with writes allowed. A
    // failed save must therefore use nothing up: the code typed to turn two-step on, for example,
    // has to be accepted the second time.
    const struct {
        const char* what;
        bool twoStep; // the record starts with two-step on
        std::function<Change()> change;
        QString success;
        QString notSaved; // what follows the save failure
        // Called after the successful run only, with the record from before, the one read back
        // from the storage, and the answer.
        std::function<void(const LockConfig& before, const LockConfig& after, const Change&)> check;
    } cases[] = {
        {"change the password", true, [] { return AppLock::changePassword(password, newPassword, newPassword, t0, 1); },
         QStringLiteral("The password was changed."), QString(),
         [](const LockConfig& before, const LockConfig& after, const Change&) {
             // A new password replaces the hash but keeps the second factor. If lastStep went back
             // to 0 here, a code that was already used could be accepted again.
             EXPECT_TRUE(AppLock::matches(newPassword, after));
             EXPECT_FALSE(AppLock::matches(password, after));
             EXPECT_EQ(after.totpSecret, before.totpSecret);
             EXPECT_EQ(after.recovery, before.recovery);
             EXPECT_EQ(after.lastStep, before.lastStep);
         }},
        {"turn two-step on", false, [] { return AppLock::enableTwoStep(secret, code(), t0); },
         QStringLiteral("Two-step verification is on."),
         QStringLiteral(" Two-step verification was not turned on and no recovery codes were saved. Try again with "
                        "the new code."),
         [](const LockConfig& before, const LockConfig& after, const Change& c) {
             EXPECT_EQ(after.totpSecret, secret);
             // The confirming step is stored as used: 1,700,000,000 / 30 gives 56666666.
             EXPECT_EQ(after.lastStep, AppLock::step(t0));
             // The answer carries the plain codes and the record their digests, in the same order.
             // The size is asserted first because the loop indexes up to 7.
             ASSERT_EQ(c.codes.size(), 8);
             for (qsizetype i = 0; i < 8; ++i)
                 EXPECT_EQ(after.recovery[i], AppLock::recoveryHash(c.codes[i]));
             EXPECT_EQ(after.hash, before.hash);
         }},
        {"turn two-step off", true, [] { return AppLock::disableTwoStep(password, t0); },
         QStringLiteral("Two-step verification was turned off."), QString(),
         [](const LockConfig& before, const LockConfig& after, const Change&) {
             EXPECT_FALSE(after.twoStep());
             EXPECT_TRUE(after.recovery.isEmpty());
             // The last step belongs to the secret that is gone, so it goes back to 0. Hash and
             // salt stay, as the password itself is untouched.
             EXPECT_EQ(after.lastStep, 0);
             EXPECT_EQ(after.hash, before.hash);
             EXPECT_EQ(after.salt, before.salt);
         }},
        {"new recovery codes", true, [] { return AppLock::replaceRecoveryCodes(password, t0); },
         QStringLiteral("New recovery codes were made; the old ones no longer work."),
         QStringLiteral(" The new recovery codes were not saved; the old ones still work."),
         [](const LockConfig& before, const LockConfig& after, const Change& c) {
             ASSERT_EQ(c.codes.size(), 8);
             EXPECT_EQ(after.recovery.size(), 8);
             // The old digest must be gone and not merely joined by new ones, or a code from the
             // replaced list would still open the lock.
             EXPECT_FALSE(after.recovery.contains(before.recovery.first()));
             EXPECT_EQ(after.recovery.first(), AppLock::recoveryHash(c.codes.first()));
             EXPECT_EQ(after.totpSecret, before.totpSecret);
         }},
    };
    for (const auto& c : cases) {
        // Gives each row a new storage and points `store` at it; without this the record left by
        // the previous row would still be there.
        SetUp();
        LockConfig before = AppLock::makeConfig(password, 1);
        if (c.twoStep) {
            before.totpSecret = secret;
            // Ten steps before t0 (56666656) is neither 0 nor the current step, so a lastStep that
            // is kept, cleared or overwritten can be told apart.
            before.lastStep = AppLock::step(t0) - 10;
            before.recovery = {AppLock::recoveryHash(QStringLiteral("AAAA-BBBB"))};
        }
        put(before);

        store->failWrites = true;
        Change failed = c.change();
        EXPECT_FALSE(failed.done) << c.what;
        EXPECT_EQ(failed.cause, Cause::storage) << c.what;
        EXPECT_EQ(failed.message, QStringLiteral("The lock record couldn't be saved (password store).") + c.notSaved)
            << c.what;
        EXPECT_TRUE(failed.codes.isEmpty()) << c.what;
        EXPECT_EQ(stored(), before) << c.what;

        store->failWrites = false;
        const Change done = c.change();
        EXPECT_TRUE(done.done) << c.what;
        EXPECT_EQ(done.message, c.success) << c.what;
        EXPECT_EQ(done.lock.status, Status::on) << c.what;
        ASSERT_TRUE(done.lock.config) << c.what;
        EXPECT_EQ(*done.lock.config, stored()) << c.what;
        c.check(before, stored(), done);
    }
}

TEST_F(LockChangeTest, AWrongFirstCodeCountsNoFailureAndTheConfirmingCodeDoesNotUnlockAgain)
{
    lock();
    // Too short, well formed but not the code at t0, and empty. Secret and time are fixed, so
    // whether 000000 matches can't vary between runs.
    for (const QString& typed : {QStringLiteral("12345"), QStringLiteral("000000"), QString()}) {
        const Change c = AppLock::enableTwoStep(secret, typed, t0);
        EXPECT_FALSE(c.done);
        EXPECT_EQ(c.cause, Cause::input);
        EXPECT_EQ(c.message,
                  QStringLiteral("The code didn't match. Make sure your phone's clock is right and try the new code."));
    }
    // These codes are checked against the secret passed in, not against one in the record, so they
    // are no guesses at the lock and don't count towards a wait.
    EXPECT_EQ(stored().failures, 0);
    EXPECT_FALSE(stored().twoStep());
    ASSERT_TRUE(AppLock::enableTwoStep(secret, code(), t0).done);
    EXPECT_EQ(AppLock::tryPassword(password, t0), Attempt::codeNeeded());
    // enableTwoStep stored step(t0) as the last used one, so the same code now fails and leaves 5
    // - 1 = 4 attempts.
    EXPECT_EQ(AppLock::tryCode(code(), t0), Attempt::wrong(4));
}

TEST_F(LockChangeTest, RemovingTheLockAndChangesToALockRemovedMeanwhile)
{
    // Two-step is on here, yet remove asks for the password only.
    lock(secret);
    store->failRemoves = true;
    Change c = AppLock::remove(password, t0);
    EXPECT_FALSE(c.done);
    EXPECT_EQ(c.message, QStringLiteral("The lock couldn't be removed (password store)."));
    // The record is still there, so the lock must not be reported as off.
    EXPECT_EQ(c.lock.status, Status::on);
    store->failRemoves = false;
    c = AppLock::remove(password, t0);
    EXPECT_TRUE(c.done);
    EXPECT_EQ(c.message, QStringLiteral("The lock was removed."));
    EXPECT_EQ(c.lock.status, Status::off);
    EXPECT_FALSE(store->item);

    // Without a record nothing is changed, and nothing brings one back.
    for (const auto& change : std::initializer_list<std::function<Change()>>{
             [] { return AppLock::changePassword(password, newPassword, newPassword, t0, 1); },
             [] { return AppLock::enableTwoStep(secret, code(), t0); },
             [] { return AppLock::disableTwoStep(password, t0); },
             [] { return AppLock::replaceRecoveryCodes(password, t0); },
             [] { return AppLock::authorizeChange(password, t0); }}) {
        // Password and code are right, so the missing record is the only reason to refuse. `item`
        // stays empty, which shows that none of these calls writes a record on the side, not even
        // to note an attempt.
        c = change();
        EXPECT_FALSE(c.done);
        EXPECT_EQ(c.message, QStringLiteral("The lock was removed in the meantime; nothing was changed."));
        EXPECT_EQ(c.lock.status, Status::off);
        EXPECT_FALSE(store->item);
    }
}

TEST_F(LockChangeTest, AnUnreadableOrDamagedRecordIsNeverChanged)
{
    lock();
    // A record that can't be read is neither off nor damaged: its content is unknown, so even the
    // right password can't lead to a write.
    store->failReads = true;
    Change c = AppLock::changePassword(password, newPassword, newPassword, t0, 1);
    EXPECT_FALSE(c.done);
    EXPECT_EQ(c.message, AppLock::unreadableAdvice());
    EXPECT_EQ(c.lock.status, Status::unreadable);
    store->failReads = false;
    // Valid JSON without the required fields counts as damaged, just as cut-off JSON does.
    store->item = QByteArrayLiteral("{}");
    c = AppLock::replaceRecoveryCodes(password, t0);
    EXPECT_EQ(c.message, AppLock::damagedText());
    EXPECT_EQ(c.lock.status, Status::damaged);
    EXPECT_EQ(*store->item, QByteArrayLiteral("{}"));
    // `put` sets `item` directly, so `writes` counts only what the service wrote, here over both
    // halves of the test.
    EXPECT_EQ(store->writes, 0);
}
