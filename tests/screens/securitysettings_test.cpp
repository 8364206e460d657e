#include "core/prefs.h"
#include "lock/applock.h"
#include "screens/securitysettings.h"
#include "state/model.h"
#include "tests/screens/settingstesting.h"
#include "tests/screens/uitesting.h"
#include "testsupport/lockqueue.h"
#include "widgets/screencolumn.h"
#include "widgets/spinner.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using UiTesting::button;

namespace {

const QString password = QStringLiteral("eski şifre 1");
const QString newPassword = QStringLiteral("yeni şifre 22");

class SecurityTest : public SettingsTest {
  protected:
    double now = AppLock::currentTime();

    std::unique_ptr<SecuritySettings> tab()
    {
        SecuritySettings::Options o;
        o.rounds = 1;
        o.now = [this] { return now; };
        auto t = std::make_unique<SecuritySettings>(*model, o);
        t->show();
        finishLockCalls();
        EXPECT_FALSE(t->busy());
        return t;
    }
    void lockWith(const QString& p, const QByteArray& secret = {})
    {
        LockConfig c = LockQueue::waited([&] { return AppLock::makeConfig(p, 1); });
        if (!secret.isEmpty())
            c.totpSecret = secret;
        store->item = c.toJson();
    }
    LockConfig stored() const
    {
        return LockConfig::fromJson(store->item.value_or(QByteArray())).value_or(LockConfig{});
    }
    // The service's own checks of the record, made on the lock's queue as the screens make them.
    static bool matches(const QString& p, const LockConfig& c)
    {
        return LockQueue::waited([&] { return AppLock::matches(p, c); });
    }
    static AppLock::Attempt tryPassword(const QString& p, double at)
    {
        return LockQueue::waited([&] { return AppLock::tryPassword(p, at); });
    }
    static AppLock::Attempt tryCode(const QString& code, double at)
    {
        return LockQueue::waited([&] { return AppLock::tryCode(code, at); });
    }
    static void type(QLineEdit* f, const QString& text) { f->setText(text); }
    static QPushButton* press(const QWidget* root, const QString& text)
    {
        QPushButton* b = button(root, text);
        EXPECT_TRUE(b) << text.toStdString();
        if (b && b->isEnabled())
            b->click();
        // The lock service answers from its queue.
        finishLockCalls();
        return b;
    }
    // Sets two-step up through the tab with the code of the key it shows.
    void setUpTwoStep(SecuritySettings& t)
    {
        type(t.currentField(), password);
        press(&t, QStringLiteral("Set up two-step verification…"));
        ASSERT_TRUE(t.settingUp());
        const QByteArray secret = AppLock::fromBase32(t.shownKey());
        ASSERT_EQ(secret.size(), 20);
        QString code = AppLock::totp(secret, AppLock::step(now));
        code.insert(3, u' ');
        type(t.confirmField(), code);
        press(&t, QStringLiteral("Verify and turn on"));
    }
};

} // namespace

TEST_F(SecurityTest, TurnOnTheLock)
{
    auto t = tab();
    EXPECT_TRUE(UiTesting::showsText(t.get(), QStringLiteral("Off: the app opens without a password.")));
    EXPECT_FALSE(button(t.get(), QStringLiteral("Turn on the lock"))->isEnabled());
    EXPECT_FALSE(button(t.get(), QStringLiteral("Remove the lock"))->isVisible());

    struct Case {
        QString a, b, message;
    };
    const Case refused[] = {
        {QStringLiteral("1234567"), QStringLiteral("x"), QStringLiteral("The password must be at least 8 characters.")},
        {QStringLiteral("12345678"), QStringLiteral("12345679"), QStringLiteral("The two passwords don't match.")},
    };
    for (const Case& c : refused) {
        type(t->newField(), c.a);
        type(t->repeatField(), c.b);
        press(t.get(), QStringLiteral("Turn on the lock"));
        EXPECT_EQ(t->message(), c.message);
        EXPECT_TRUE(t->isError());
        EXPECT_FALSE(store->item);
        EXPECT_EQ(t->newField()->text(), c.a);
    }

    type(t->newField(), password);
    type(t->repeatField(), password);
    press(t.get(), QStringLiteral("Turn on the lock"));
    EXPECT_EQ(t->message(), QStringLiteral("The lock is on. The password will be asked the next time the app opens."));
    EXPECT_FALSE(t->isError());
    EXPECT_TRUE(UiTesting::showsText(t.get(), QStringLiteral("On: a password is asked at launch.")));
    EXPECT_TRUE(model->lockEnabled());
    EXPECT_FALSE(model->locked());
    EXPECT_TRUE(matches(password, stored()));
    EXPECT_TRUE(t->currentField()->text().isEmpty());
    EXPECT_TRUE(t->newField()->text().isEmpty());
    EXPECT_TRUE(t->repeatField()->text().isEmpty());

    // "Lock now" and the automatic lock need no password.
    t->autoLockPicker()->setCurrentIndex(2);
    Q_EMIT t->autoLockPicker()->activated(2);
    EXPECT_EQ(setting(Prefs::autoLockMinutes).toInt(), 5);
    press(t.get(), QStringLiteral("Lock now"));
    finishLockCalls();
    EXPECT_TRUE(model->locked());
}

TEST_F(SecurityTest, ChangeAndRemoveNeedTheCurrentPasswordAndCountWrongOnes)
{
    lockWith(password);
    auto t = tab();
    EXPECT_FALSE(button(t.get(), QStringLiteral("Change password"))->isEnabled());
    EXPECT_FALSE(button(t.get(), QStringLiteral("Remove the lock"))->isEnabled());

    // Wrong current passwords count like unlock attempts: the fifth, told as wrong like the others,
    // starts the wait, which holds at the unlock screen too, and every protected button reports it.
    type(t->newField(), newPassword);
    type(t->repeatField(), newPassword);
    for (int i = 1; i <= 4; ++i) {
        type(t->currentField(), QStringLiteral("yanlış şifre"));
        press(t.get(), QStringLiteral("Change password"));
        EXPECT_EQ(t->message(), QStringLiteral("The current password is wrong."));
        EXPECT_EQ(stored().failures, i);
    }
    press(t.get(), QStringLiteral("Remove the lock"));
    EXPECT_EQ(t->message(), QStringLiteral("The current password is wrong."));
    EXPECT_EQ(stored().failures, 5);
    press(t.get(), QStringLiteral("Remove the lock"));
    EXPECT_EQ(t->message(), QStringLiteral("Too many wrong attempts. Try again in 30 seconds."));
    EXPECT_EQ(tryPassword(password, now + 1), AppLock::Attempt::wait(29));
    type(t->currentField(), password);
    press(t.get(), QStringLiteral("Change password"));
    EXPECT_EQ(t->message(), QStringLiteral("Too many wrong attempts. Try again in 30 seconds."));
    EXPECT_TRUE(matches(password, stored()));

    // After the wait the right password resets the counters, even when the new ones are refused.
    now += 31;
    type(t->repeatField(), QStringLiteral("başka bir şifre"));
    press(t.get(), QStringLiteral("Change password"));
    EXPECT_EQ(t->message(), QStringLiteral("The two passwords don't match."));
    EXPECT_EQ(stored().failures, 0);
    EXPECT_EQ(stored().lockedUntil, 0);

    type(t->repeatField(), newPassword);
    press(t.get(), QStringLiteral("Change password"));
    EXPECT_EQ(t->message(), QStringLiteral("The password was changed."));
    EXPECT_TRUE(matches(newPassword, stored()));
    EXPECT_TRUE(t->currentField()->text().isEmpty());
    EXPECT_TRUE(t->newField()->text().isEmpty());

    type(t->currentField(), newPassword);
    press(t.get(), QStringLiteral("Remove the lock"));
    EXPECT_EQ(t->message(), QStringLiteral("The lock was removed."));
    EXPECT_FALSE(store->item);
    EXPECT_FALSE(model->lockEnabled());
    EXPECT_TRUE(button(t.get(), QStringLiteral("Turn on the lock"))->isVisible());
    EXPECT_TRUE(t->newField()->text().isEmpty());
}

TEST_F(SecurityTest, TwoStepSetUpWithTheShownKeyAndRecoveryCodes)
{
    lockWith(password);
    auto t = tab();
    EXPECT_FALSE(button(t.get(), QStringLiteral("Set up two-step verification…"))->isEnabled());
    type(t->currentField(), QStringLiteral("yanlış şifre"));
    press(t.get(), QStringLiteral("Set up two-step verification…"));
    EXPECT_EQ(t->message(), QStringLiteral("The current password is wrong."));
    EXPECT_FALSE(t->settingUp());

    // Cancelling and setting up again gives another key.
    type(t->currentField(), password);
    press(t.get(), QStringLiteral("Set up two-step verification…"));
    const QString first = t->shownKey();
    EXPECT_EQ(first.size(), 39); // 32 characters in eight groups
    press(t.get(), QStringLiteral("Cancel"));
    EXPECT_FALSE(t->settingUp());
    press(t.get(), QStringLiteral("Set up two-step verification…"));
    EXPECT_NE(t->shownKey(), first);
    const QByteArray secret = AppLock::fromBase32(t->shownKey());

    // Wrong codes are refused as often as typed and never count as failed attempts; five digits
    // keep the button disabled.
    type(t->confirmField(), QStringLiteral("12345"));
    EXPECT_FALSE(button(t.get(), QStringLiteral("Verify and turn on"))->isEnabled());
    const QString wrong = AppLock::totp(secret, AppLock::step(now) + 5);
    for (int i = 0; i < 6; ++i) {
        type(t->confirmField(), wrong);
        press(t.get(), QStringLiteral("Verify and turn on"));
        EXPECT_EQ(t->message(),
                  QStringLiteral("The code didn't match. Make sure your phone's clock is right and try the new code."));
    }
    EXPECT_EQ(stored().failures, 0);
    EXPECT_TRUE(t->settingUp());

    // The previous step's code is accepted.
    const QString code = AppLock::totp(secret, AppLock::step(now) - 1);
    type(t->confirmField(), code);
    press(t.get(), QStringLiteral("Verify and turn on"));
    EXPECT_EQ(t->message(), QStringLiteral("Two-step verification is on."));
    EXPECT_FALSE(t->settingUp());
    EXPECT_TRUE(UiTesting::showsText(t.get(), QStringLiteral("On: password and two-step verification.")));
    EXPECT_TRUE(UiTesting::showsText(t.get(), QStringLiteral("Recovery codes left: 8.")));
    const LockConfig c = stored();
    EXPECT_EQ(c.totpSecret, secret);
    EXPECT_EQ(c.lastStep, AppLock::step(now) - 1);
    ASSERT_EQ(t->shownCodes().size(), 8);
    const QStringList codes = t->shownCodes();

    press(t.get(), QStringLiteral("Copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), codes.join(u'\n'));
    press(t.get(), QStringLiteral("I've saved them, hide"));
    EXPECT_TRUE(t->shownCodes().isEmpty());
    EXPECT_FALSE(UiTesting::showsText(t.get(), codes[0]));

    // At the unlock screen: the confirming code does not work again, a recovery code works once.
    EXPECT_EQ(tryPassword(password, now), AppLock::Attempt::codeNeeded());
    EXPECT_EQ(tryCode(code, now), AppLock::Attempt::wrong(4));
    EXPECT_EQ(tryCode(codes[3].toLower(), now), AppLock::Attempt::ok());
    EXPECT_EQ(tryCode(codes[3], now), AppLock::Attempt::wrong(4));
}

TEST_F(SecurityTest, RenewAndTurnOffTwoStepKeepThePassword)
{
    lockWith(password);
    auto t = tab();
    setUpTwoStep(*t);
    const QStringList old = t->shownCodes();
    ASSERT_EQ(old.size(), 8);
    EXPECT_EQ(tryCode(old[0], now), AppLock::Attempt::ok());

    // A fresh tab (the record as stored): seven left; renewing replaces them all.
    t = tab();
    EXPECT_TRUE(UiTesting::showsText(t.get(), QStringLiteral("Recovery codes left: 7.")));
    EXPECT_FALSE(button(t.get(), QStringLiteral("Make new recovery codes"))->isEnabled());
    type(t->currentField(), password);
    press(t.get(), QStringLiteral("Make new recovery codes"));
    EXPECT_EQ(t->message(), QStringLiteral("New recovery codes were made; the old ones no longer work."));
    EXPECT_TRUE(UiTesting::showsText(t.get(), QStringLiteral("Recovery codes left: 8.")));
    ASSERT_EQ(t->shownCodes().size(), 8);
    EXPECT_EQ(tryCode(old[1], now), AppLock::Attempt::wrong(4));
    EXPECT_EQ(tryCode(t->shownCodes()[0], now), AppLock::Attempt::ok());

    // A password change keeps two-step and the codes.
    type(t->currentField(), password);
    type(t->newField(), newPassword);
    type(t->repeatField(), newPassword);
    press(t.get(), QStringLiteral("Change password"));
    EXPECT_TRUE(stored().twoStep());
    EXPECT_EQ(stored().recovery.size(), 7);

    type(t->currentField(), newPassword);
    press(t.get(), QStringLiteral("Turn off two-step verification"));
    EXPECT_EQ(t->message(), QStringLiteral("Two-step verification was turned off."));
    EXPECT_FALSE(stored().twoStep());
    EXPECT_TRUE(stored().recovery.isEmpty());
    EXPECT_TRUE(t->shownCodes().isEmpty());
    EXPECT_EQ(tryPassword(newPassword, now), AppLock::Attempt::ok());
}

TEST_F(SecurityTest, AStorageThatRefusesWritesChangesNothingAndShowsNoCodes)
{
    const QString saveFailed = QStringLiteral("The lock record couldn't be saved (password store).");
    auto t = tab();
    store->failWrites = true;
    type(t->newField(), password);
    type(t->repeatField(), password);
    press(t.get(), QStringLiteral("Turn on the lock"));
    EXPECT_EQ(t->message(), saveFailed);
    EXPECT_FALSE(model->lockEnabled());
    EXPECT_EQ(t->newField()->text(), password);
    store->failWrites = false;
    press(t.get(), QStringLiteral("Turn on the lock"));
    ASSERT_TRUE(store->item);

    // Confirming two-step: the set-up stays open with its key, no code is shown.
    type(t->currentField(), password);
    press(t.get(), QStringLiteral("Set up two-step verification…"));
    const QString key = t->shownKey();
    const QByteArray secret = AppLock::fromBase32(key);
    store->failWrites = true;
    type(t->confirmField(), AppLock::totp(secret, AppLock::step(now)));
    press(t.get(), QStringLiteral("Verify and turn on"));
    EXPECT_TRUE(t->message().startsWith(saveFailed));
    EXPECT_TRUE(t->message().contains(QStringLiteral("no recovery codes were saved")));
    EXPECT_TRUE(t->shownCodes().isEmpty());
    EXPECT_TRUE(t->settingUp());
    EXPECT_EQ(t->shownKey(), key);
    EXPECT_FALSE(stored().twoStep());
    store->failWrites = false;
    type(t->confirmField(), AppLock::totp(secret, AppLock::step(now)));
    press(t.get(), QStringLiteral("Verify and turn on"));
    ASSERT_TRUE(stored().twoStep());
    press(t.get(), QStringLiteral("I've saved them, hide"));

    // Renewing, turning off and changing the password: refused writes leave the record as it was.
    const LockConfig before = stored();
    store->failWrites = true;
    type(t->currentField(), password);
    press(t.get(), QStringLiteral("Make new recovery codes"));
    EXPECT_TRUE(t->message().contains(QStringLiteral("the old ones still work")));
    EXPECT_TRUE(t->shownCodes().isEmpty());
    press(t.get(), QStringLiteral("Turn off two-step verification"));
    EXPECT_EQ(t->message(), saveFailed);
    type(t->newField(), newPassword);
    type(t->repeatField(), newPassword);
    press(t.get(), QStringLiteral("Change password"));
    EXPECT_EQ(t->message(), saveFailed);
    EXPECT_EQ(t->newField()->text(), newPassword);
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(UiTesting::showsText(t.get(), QStringLiteral("On: password and two-step verification.")));

    // A removal the store refuses is reported, and the lock stays.
    store->failWrites = false;
    store->failRemoves = true;
    press(t.get(), QStringLiteral("Remove the lock"));
    EXPECT_EQ(t->message(), QStringLiteral("The lock couldn't be removed (password store)."));
    EXPECT_TRUE(store->item);
    EXPECT_TRUE(model->lockEnabled());
}

TEST_F(SecurityTest, EveryChangeStartsFromTheRecordAsStoredNow)
{
    lockWith(password);
    auto t = tab();

    // Two-step was turned on elsewhere after the tab was shown: a password change keeps it.
    const QByteArray secret = AppLock::newSecret();
    LockConfig elsewhere = stored();
    elsewhere.totpSecret = secret;
    elsewhere.recovery = {AppLock::recoveryHash(QStringLiteral("ABCD-EFGH"))};
    store->item = elsewhere.toJson();
    type(t->currentField(), password);
    type(t->newField(), newPassword);
    type(t->repeatField(), newPassword);
    press(t.get(), QStringLiteral("Change password"));
    EXPECT_EQ(stored().totpSecret, secret);
    EXPECT_EQ(stored().recovery.size(), 1);
    EXPECT_TRUE(matches(newPassword, stored()));

    // The lock was removed elsewhere: nothing is written back, and the tab shows no lock.
    store->item.reset();
    type(t->currentField(), newPassword);
    press(t.get(), QStringLiteral("Make new recovery codes"));
    EXPECT_FALSE(store->item);
    EXPECT_TRUE(t->isError());
    EXPECT_EQ(t->message(), QStringLiteral("The lock was removed in the meantime; nothing was changed."));
    EXPECT_FALSE(model->lockEnabled());
    EXPECT_TRUE(button(t.get(), QStringLiteral("Turn on the lock"))->isVisible());

    // A lock set elsewhere while this tab showed none is not written over.
    lockWith(password);
    const QByteArray theirs = *store->item;
    type(t->newField(), newPassword);
    type(t->repeatField(), newPassword);
    press(t.get(), QStringLiteral("Turn on the lock"));
    EXPECT_EQ(*store->item, theirs);
    EXPECT_TRUE(model->lockEnabled());
    EXPECT_TRUE(button(t.get(), QStringLiteral("Remove the lock"))->isVisible());
}

TEST_F(SecurityTest, AnUnreadableRecordIsNotNoLock)
{
    lockWith(password);
    store->failReads = true;
    Lang::set(true);
    auto t = tab();
    EXPECT_TRUE(UiTesting::showsText(t.get(), QStringLiteral("Kilit kaydı okunamadı")));
    EXPECT_FALSE(button(t.get(), QStringLiteral("Kilidi aç"))->isVisible());
    EXPECT_FALSE(button(t.get(), QStringLiteral("Kilidi kaldır"))->isVisible());
    EXPECT_TRUE(UiTesting::showsText(t.get(), QStringLiteral("\"Korvalo kilidi\" kaydını sil")));
    EXPECT_TRUE(UiTesting::showsText(
        t.get(), QStringLiteral("secret-tool clear service com.vantrell.korvalo.lock account config")));
    store->failReads = false;
    press(t.get(), QStringLiteral("Tekrar dene"));
    EXPECT_TRUE(UiTesting::showsText(t.get(), QStringLiteral("Açık: açılışta şifre sorulur.")));
    EXPECT_TRUE(button(t.get(), QStringLiteral("Kilidi kaldır"))->isVisible());
}

// The tab is taller than a window once two-step is being set up: every answer is shown beside the
// card that asked for it and scrolled into view, wherever the column stood.
TEST_F(SecurityTest, EveryAnswerIsShownWhereTheUserIsLooking)
{
    lockWith(password);
    SecuritySettings::Options o;
    o.rounds = 1;
    o.now = [this] { return now; };
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* t = new SecuritySettings(*model, o);
    area.setWidget(t);
    area.resize(760, 420);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area, 20000));
    finishLockCalls();
    const auto inView = [&] {
        QWidget* line = t->messageLine();
        if (!line->isVisible())
            return false;
        const QRect shown(line->mapTo(area.viewport(), QPoint(0, 0)), line->size());
        return area.viewport()->rect().contains(shown);
    };

    type(t->currentField(), password);
    press(t, QStringLiteral("Set up two-step verification…"));
    ASSERT_TRUE(t->settingUp());
    // The user scrolled down to the code field and typed a wrong code.
    area.ensureWidgetVisible(t->confirmField());
    type(t->confirmField(), QStringLiteral("000000"));
    press(t, QStringLiteral("Verify and turn on"));
    EXPECT_EQ(t->message(),
              QStringLiteral("The code didn't match. Make sure your phone's clock is right and try the new code."));
    EXPECT_TRUE(t->twoStepCard()->isAncestorOf(t->messageLine()));
    EXPECT_TRUE(QTest::qWaitFor(inView, 20000));

    // A wrong current password is said beside that field, at the top, however far down the
    // button that was pressed.
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    type(t->currentField(), QStringLiteral("yanlış şifre"));
    type(t->newField(), newPassword);
    type(t->repeatField(), newPassword);
    press(t, QStringLiteral("Change password"));
    EXPECT_EQ(t->message(), QStringLiteral("The current password is wrong."));
    EXPECT_EQ(t->messageLine()->parentWidget(), t->currentField()->parentWidget());
    EXPECT_TRUE(QTest::qWaitFor(inView, 20000));

    // The lock removed: its card goes, and the line with it to the first card.
    type(t->currentField(), password);
    press(t, QStringLiteral("Remove the lock"));
    EXPECT_EQ(t->message(), QStringLiteral("The lock was removed."));
    EXPECT_TRUE(QTest::qWaitFor(inView, 20000));
}

// A wrong current password is said right under that field, whichever protected button asked for
// it, in both languages; and every password field of the tab is one width, the longest hint's.
TEST_F(SecurityTest, AWrongCurrentPasswordIsSaidUnderItsField)
{
    const QList<QPair<QString, QString>> actions = {
        {QStringLiteral("Şifreyi değiştir"), QStringLiteral("Change password")},
        {QStringLiteral("Kilidi kaldır"), QStringLiteral("Remove the lock")},
        {QStringLiteral("2 adımlı doğrulamayı kur…"), QStringLiteral("Set up two-step verification…")},
    };
    for (const bool turkish : {false, true}) {
        Lang::set(turkish);
        lockWith(password);
        auto t = tab();
        t->resize(1000, 1400);
        QApplication::processEvents();
        const int width = t->currentField()->width();
        EXPECT_GE(width, t->currentField()->fontMetrics().horizontalAdvance(t->currentField()->placeholderText()));
        EXPECT_EQ(t->newField()->width(), width);
        EXPECT_EQ(t->repeatField()->width(), width);
        for (const auto& [tr, en] : actions) {
            SCOPED_TRACE(en.toStdString());
            type(t->currentField(), QStringLiteral("yanlış şifre"));
            type(t->newField(), newPassword);
            type(t->repeatField(), newPassword);
            press(t.get(), turkish ? tr : en);
            EXPECT_EQ(t->message(), turkish ? QStringLiteral("Geçerli şifre yanlış.")
                                            : QStringLiteral("The current password is wrong."));
            QApplication::processEvents();
            const QWidget* line = t->messageLine();
            EXPECT_EQ(line->parentWidget(), t->currentField()->parentWidget());
            EXPECT_GE(line->y(), t->currentField()->geometry().bottom());
            EXPECT_LT(line->geometry().bottom(), t->autoLockPicker()->mapTo(line->parentWidget(), QPoint(0, 0)).y());
        }
        LockQueue::waited([] { return AppLock::disable(); });
        t->reread();
        finishLockCalls();
        t->resize(1000, 1400);
        QApplication::processEvents();
        EXPECT_EQ(t->repeatField()->width(), t->newField()->width());
    }
}

// An answer that grows the tab at its end (a wrong first code under the code field) is scrolled
// into view with the rest of its card, once the column has grown to hold it.
TEST_F(SecurityTest, AWrongCodeIsScrolledIntoViewWithItsCard)
{
    lockWith(password);
    SecuritySettings::Options o;
    o.rounds = 1;
    o.now = [this] { return now; };
    ScreenColumn column(760);
    auto* t = new SecuritySettings(*model, o);
    column.column()->addWidget(t);
    column.column()->addStretch(1);
    column.resize(1080, 700);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column, 20000));
    finishLockCalls();
    type(t->currentField(), password);
    press(t, QStringLiteral("Set up two-step verification…"));
    ASSERT_TRUE(t->settingUp());
    QApplication::processEvents();
    // The user scrolled down until the card's end is at the window's edge, and typed a wrong code.
    column.ensureWidgetVisible(t->twoStepCard(), 0, 16);
    type(t->confirmField(), QStringLiteral("123 456"));
    press(t, QStringLiteral("Verify and turn on"));
    ASSERT_TRUE(t->isError());
    QWidget* card = t->twoStepCard();
    const auto cardInView = [&] {
        const QRect shown(card->mapTo(column.viewport(), QPoint(0, 0)), card->size());
        return column.viewport()->rect().contains(shown);
    };
    EXPECT_TRUE(QTest::qWaitFor(cardInView));
    EXPECT_TRUE(card->isAncestorOf(t->messageLine()));
}

// The note says plainly that anyone at the unlocked session can remove the lock, with the command
// it prints.
TEST_F(SecurityTest, TheNoteSaysWhoCanRemoveTheLock)
{
    const QString command = QStringLiteral("secret-tool clear service com.vantrell.korvalo.lock account config");
    for (const bool turkish : {false, true}) {
        Lang::set(turkish);
        auto t = tab();
        EXPECT_TRUE(UiTesting::showsText(
            t.get(), turkish ? QStringLiteral("Oturumun açıkken bilgisayarının başına geçen herkes, şifreyi bilmeden")
                             : QStringLiteral("Anyone at your computer while your session is unlocked can remove the "
                                              "lock without knowing the password")));
        EXPECT_TRUE(UiTesting::showsText(t.get(), command));
        EXPECT_FALSE(UiTesting::showsText(t.get(), turkish ? QStringLiteral("parolasını bilen")
                                                           : QStringLiteral("who knows your")));
    }
}

TEST_F(SecurityTest, ADamagedRecordSaysHowToRemoveIt)
{
    store->item = QByteArrayLiteral("{\"salt\":");
    auto t = tab();
    EXPECT_EQ(t->status(), AppLock::Status::damaged);
    EXPECT_TRUE(UiTesting::showsText(t.get(), QStringLiteral("The lock record is damaged")));
    EXPECT_FALSE(button(t.get(), QStringLiteral("Turn on the lock"))->isVisible());
    EXPECT_TRUE(button(t.get(), QStringLiteral("Try again"))->isVisible());
}

// Where no password store runs, the tab says so before anything is typed, in both languages, and
// offers no password fields until one answers; then "Try again" lets the lock be turned on.
TEST_F(SecurityTest, WithoutAPasswordStoreTheTabSaysSoBeforeAnyTyping)
{
    store->noStore = true;
    struct Case {
        bool turkish;
        QString says, turnOn, retry;
    };
    const Case cases[] = {
        {false,
         QStringLiteral("No password store is running, and the lock keeps its record in one (GNOME Keyring, "
                        "KWallet). Start one and try again."),
         QStringLiteral("Turn on the lock"), QStringLiteral("Try again")},
        {true,
         QStringLiteral("Çalışan bir parola deposu yok; kilit, kaydını bir parola deposunda tutar (GNOME "
                        "Anahtarlığı, KWallet). Birini başlatıp tekrar dene."),
         QStringLiteral("Kilidi aç"), QStringLiteral("Tekrar dene")},
    };
    for (const Case& c : cases) {
        Lang::set(c.turkish);
        auto t = tab();
        EXPECT_TRUE(visibleTexts(t.get()).contains(c.says));
        EXPECT_FALSE(t->newField()->isEnabled());
        EXPECT_FALSE(t->repeatField()->isEnabled());
        EXPECT_FALSE(button(t.get(), c.turnOn)->isEnabled());
        EXPECT_TRUE(button(t.get(), c.retry)->isVisible());
        EXPECT_TRUE(t->message().isEmpty());
    }

    Lang::set(false);
    auto t = tab();
    store->noStore = false;
    press(t.get(), QStringLiteral("Try again"));
    EXPECT_FALSE(visibleTexts(t.get()).join(u' ').contains(QStringLiteral("No password store is running")));
    EXPECT_FALSE(button(t.get(), QStringLiteral("Try again"))->isVisible());
    type(t->newField(), password);
    type(t->repeatField(), password);
    press(t.get(), QStringLiteral("Turn on the lock"));
    EXPECT_EQ(t->message(), QStringLiteral("The lock is on. The password will be asked the next time the app opens."));
}

// A lock set up earlier, with no password store running now: the tab says that none runs, not that
// the store is locked, and offers to try again.
TEST_F(SecurityTest, ALockWhoseStoreDoesNotRunSaysThatNoneRuns)
{
    lockWith(password);
    store->noStore = true;
    for (const bool turkish : {false, true}) {
        Lang::set(turkish);
        auto t = tab();
        EXPECT_EQ(t->status(), AppLock::Status::unreadable);
        const QStringList shown = visibleTexts(t.get());
        EXPECT_TRUE(shown.contains(AppLock::storeNotRunningText())) << shown.join(u'|').toStdString();
        EXPECT_FALSE(shown.join(u' ').contains(AppLock::unreadableText()));
        EXPECT_TRUE(
            button(t.get(), turkish ? QStringLiteral("Tekrar dene") : QStringLiteral("Try again"))->isVisible());
    }
}

// The record is read on the lock's queue: until it answers, the tab shows only the lock card with
// a spinner, and no button a click could meet disabled or wrong but "Lock now", which asks nothing
// of the lock service and is offered whenever a lock is known to stand.
TEST_F(SecurityTest, UntilTheRecordIsReadOnlyTheLockCardShows)
{
    const auto visibleButtons = [](const QWidget* root) {
        QStringList out;
        for (QPushButton* b : root->findChildren<QPushButton*>())
            if (b->isVisible())
                out << b->text();
        return out;
    };
    for (const bool lockKnown : {false, true}) {
        SCOPED_TRACE(lockKnown ? "a lock known to stand" : "no lock known");
        lockWith(password);
        model->setLockEnabled(lockKnown);
        SecuritySettings t(*model, SecuritySettings::Options{1, [] { return AppLock::currentTime(); }});
        t.show();
        EXPECT_TRUE(t.busy());
        EXPECT_EQ(visibleButtons(&t), lockKnown ? QStringList{QStringLiteral("Lock now")} : QStringList{});
        Spinner* spinner = t.findChild<Spinner*>();
        ASSERT_TRUE(spinner);
        EXPECT_TRUE(spinner->spinning() && spinner->isVisible());
        finishLockCalls();
        EXPECT_FALSE(t.busy());
        EXPECT_FALSE(spinner->spinning());
        EXPECT_EQ(visibleButtons(&t).count(QStringLiteral("Lock now")), 1);
        EXPECT_TRUE(button(&t, QStringLiteral("Lock now"))->isVisible());
        EXPECT_TRUE(UiTesting::showsText(&t, QStringLiteral("On: a password is asked at launch.")));
    }
}

// While the first read waits on a store that does not answer, and after it stalled, a lock known to
// stand can be locked at once.
TEST_F(SecurityTest, LockNowStandsWhileTheFirstReadWaitsOrStalls)
{
    for (const bool turkish : {false, true}) {
        Lang::set(turkish);
        const QString lockNowText = turkish ? QStringLiteral("Şimdi kilitle") : QStringLiteral("Lock now");
        lockWith(password);
        model->setLockEnabled(true);
        model->unlock();
        store->stalled = true;
        store->hold();
        SecuritySettings t(*model, SecuritySettings::Options{1, [] { return AppLock::currentTime(); }});
        t.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return store->waiting(); }, 20000));
        QPushButton* lockNow = button(&t, lockNowText);
        ASSERT_TRUE(lockNow);
        EXPECT_TRUE(lockNow->isVisible() && lockNow->isEnabled());
        store->release();
        finishLockCalls();
        EXPECT_EQ(t.status(), AppLock::Status::unreadable);
        EXPECT_TRUE(UiTesting::showsText(&t, AppLock::stalledText()));
        EXPECT_TRUE(lockNow->isVisible() && lockNow->isEnabled());
        lockNow->click();
        EXPECT_TRUE(model->locked());
        store->stalled = false;
        finishLockCalls();
        EXPECT_TRUE(model->locked());
    }
}

// A tab left while its change runs (another tab, the lock) still leaves the model knowing whether
// a lock stands.
TEST_F(SecurityTest, ATabLeftWhileItsChangeRunsStillTellsTheModel)
{
    auto t = tab();
    type(t->newField(), password);
    type(t->repeatField(), password);
    button(t.get(), QStringLiteral("Turn on the lock"))->click();
    ASSERT_TRUE(t->busy());
    t.reset();
    finishLockCalls();
    EXPECT_TRUE(matches(password, stored()));
    EXPECT_TRUE(model->lockEnabled());
}

// A password store that is there but gives no answer in time is not a store that does not run: the
// tab says which it is, in both languages, and offers to try again, with or without a lock.
TEST_F(SecurityTest, AStoreThatDoesNotAnswerIsToldApartFromNoStore)
{
    struct Case {
        bool locked, turkish;
        QString says, retry;
    };
    const QString tr = QStringLiteral("Parola deposu yanıt vermiyor: sorulana birkaç saniye içinde yanıt gelmedi. "
                                      "Biraz bekleyip tekrar dene.");
    const QString en = QStringLiteral("The password store isn't answering: it was asked and gave no answer within a "
                                      "few seconds. Wait a moment and try again.");
    const Case cases[] = {
        {false, false, en, QStringLiteral("Try again")},
        {false, true, tr, QStringLiteral("Tekrar dene")},
        {true, false, en, QStringLiteral("Try again")},
        {true, true, tr, QStringLiteral("Tekrar dene")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locked ? "with a lock" : "without a lock");
        store->item.reset();
        if (c.locked)
            lockWith(password);
        store->stalled = true;
        Lang::set(c.turkish);
        auto t = tab();
        const QStringList shown = visibleTexts(t.get());
        EXPECT_TRUE(shown.contains(c.says)) << shown.join(u'|').toStdString();
        EXPECT_FALSE(shown.contains(AppLock::noStoreText()));
        EXPECT_TRUE(button(t.get(), c.retry)->isVisible());
        EXPECT_FALSE(t->newField()->isEnabled() && t->newField()->isVisible());

        store->stalled = false;
        press(t.get(), c.retry);
        EXPECT_FALSE(visibleTexts(t.get()).contains(c.says));
        EXPECT_FALSE(button(t.get(), c.retry)->isVisible());
        EXPECT_EQ(t->status(), c.locked ? AppLock::Status::on : AppLock::Status::off);
    }
}

// "Lock now" is always enabled, and the automatic lock's picker asks nothing of the lock service:
// both work while a check of the current password waits on the store.
TEST_F(SecurityTest, LockNowAndTheAutoLockPickerWorkWhileACheckRuns)
{
    lockWith(password);
    auto t = tab();
    QPushButton* lockNow = button(t.get(), QStringLiteral("Lock now"));
    ASSERT_TRUE(lockNow);
    store->hold();
    type(t->currentField(), password);
    type(t->newField(), newPassword);
    type(t->repeatField(), newPassword);
    button(t.get(), QStringLiteral("Change password"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->waiting(); }, 20000));
    ASSERT_TRUE(t->busy());
    EXPECT_FALSE(t->currentField()->isEnabled());
    EXPECT_TRUE(t->autoLockPicker()->isEnabled());
    EXPECT_TRUE(lockNow->isEnabled());

    t->autoLockPicker()->setCurrentIndex(1);
    Q_EMIT t->autoLockPicker()->activated(1);
    EXPECT_EQ(setting(Prefs::autoLockMinutes).toInt(), 1);
    lockNow->click();
    // A lock known to stand hides the window at once, whatever the store is doing.
    EXPECT_TRUE(model->locked());
    store->release();
    finishLockCalls();
    EXPECT_TRUE(model->locked());
    EXPECT_TRUE(matches(newPassword, stored()));
}

// No password, code or recovery field of the tab gives back what it held once it was emptied.
TEST_F(SecurityTest, AnEmptiedSecretFieldCannotBeBroughtBackWithUndo)
{
    // Typed key by key, so plain ASCII.
    const QString first = QStringLiteral("ilk-sifre-1");
    const QString second = QStringLiteral("ikinci-sifre-2");
    const auto typeKeys = [](QLineEdit* f, const QString& text) {
        f->setFocus();
        QTest::keyClicks(f, text);
    };
    const auto gone = [](QLineEdit* f) {
        EXPECT_TRUE(f->text().isEmpty()) << f->placeholderText().toStdString();
        f->setFocus();
        QTest::keyClick(f, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(f->text().isEmpty()) << f->placeholderText().toStdString() << ": " << f->text().toStdString();
        EXPECT_FALSE(f->isUndoAvailable()) << f->placeholderText().toStdString();
    };
    // Set a password: both fields, emptied once the lock is on.
    {
        auto t = tab();
        QLineEdit* a = t->newField();
        QLineEdit* b = t->repeatField();
        typeKeys(a, first);
        typeKeys(b, first);
        press(t.get(), QStringLiteral("Turn on the lock"));
        ASSERT_FALSE(t->isError()) << t->message().toStdString();
        gone(a);
        gone(b);
    }
    // Change the password: the current and both new fields; then the two-step confirmation code,
    // dropped with a cancelled set-up.
    {
        auto t = tab();
        QLineEdit* current = t->currentField();
        QLineEdit* a = t->newField();
        QLineEdit* b = t->repeatField();
        typeKeys(current, first);
        typeKeys(a, second);
        typeKeys(b, second);
        press(t.get(), QStringLiteral("Change password"));
        ASSERT_FALSE(t->isError()) << t->message().toStdString();
        gone(current);
        gone(a);
        gone(b);

        typeKeys(current, second);
        press(t.get(), QStringLiteral("Set up two-step verification…"));
        ASSERT_TRUE(t->settingUp());
        typeKeys(t->confirmField(), QStringLiteral("123456"));
        press(t.get(), QStringLiteral("Cancel"));
        gone(t->confirmField());
    }
}
