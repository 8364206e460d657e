// The unlock screen: what it says of a damaged record and of a store that does not answer, what a
// refused entry leaves behind, the check at the start, and the code field's placeholder.
#include "screens/lockscreen.h"

#include "tests/lock/locktesting.h"
#include "tests/screens/uitesting.h"
#include "widgets/spinner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>

namespace {

class LockScreenTest : public LockTest {
  protected:
    // A steady cursor: a blink between two pictures would tell them apart.
    void SetUp() override
    {
        LockTest::SetUp();
        flash = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(0);
    }
    void TearDown() override
    {
        QGuiApplication::styleHints()->setCursorFlashTime(flash);
        LockTest::TearDown();
    }
    // Shows the screen over a lock with two-step codes and gives the right password: the code
    // field, with the focus.
    QLineEdit* codeStage(LockScreen& screen)
    {
        lock(QByteArray(20, '\x03'));
        screen.resize(600, 400);
        screen.show();
        finishLockCalls();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&screen, 20000));
        screen.focusField()->setText(password);
        screen.submit();
        finishLockCalls();
        EXPECT_TRUE(screen.needsCode());
        QLineEdit* code = screen.focusField();
        EXPECT_TRUE(QTest::qWaitFor([&] { return code->hasFocus(); }));
        return code;
    }

    // Shows the screen and waits for what it says at once.
    static void showAndCheck(LockScreen& screen)
    {
        screen.show();
        finishLockCalls();
    }
    // Gives the screen `typed` and waits for the answer: whether it unlocked.
    static bool unlocksWith(LockScreen& screen, const QString& typed)
    {
        bool unlocked = false;
        const QMetaObject::Connection c =
            QObject::connect(&screen, &LockScreen::unlocked, &screen, [&] { unlocked = true; });
        screen.focusField()->setText(typed);
        screen.submit();
        finishLockCalls();
        QObject::disconnect(c);
        return unlocked;
    }

    int flash = 0;
};

} // namespace

// A record that does not decode keeps the screen locked, and the screen says at once that the
// record is damaged and how to remove it (the settings cannot be reached while locked).
TEST_F(LockScreenTest, ADamagedRecordIsNamedWithTheCommandThatRemovesIt)
{
    store->item = QByteArrayLiteral("{\"salt\":");
    for (const bool turkish : {false, true}) {
        Lang::set(turkish);
        LockScreen screen;
        showAndCheck(screen);
        EXPECT_EQ(screen.message(), AppLock::damagedText());
        EXPECT_TRUE(screen.message().contains(QStringLiteral("\"Korvalo kilidi\"")));
        EXPECT_TRUE(screen.message().endsWith(AppLock::removeCommand()));
        EXPECT_FALSE(unlocksWith(screen, password));
        EXPECT_EQ(screen.message(), AppLock::damagedText());
    }
}

// Nothing typed can open a damaged record, so the screen offers no field or button for it; the
// command that removes the record stands on a line of its own, fixed-width and selectable.
TEST_F(LockScreenTest, ADamagedRecordLeavesOnlyItsRemoval)
{
    store->item = QByteArrayLiteral("{\"salt\":");
    for (const bool turkish : {false, true}) {
        Lang::set(turkish);
        LockScreen screen;
        screen.show();
        finishLockCalls();
        for (const QWidget* w : screen.findChildren<QWidget*>()) {
            if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPushButton*>(w)) {
                EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
            }
        }
        QLabel* command = nullptr;
        for (QLabel* l : screen.findChildren<QLabel*>())
            if (l->isVisible() && l->text().contains(AppLock::removeCommand())) {
                EXPECT_FALSE(command) << "the command is shown twice";
                command = l;
            }
        ASSERT_TRUE(command);
        EXPECT_EQ(command->text(), AppLock::removeCommand());
        // On one line, whole.
        EXPECT_FALSE(command->wordWrap());
        EXPECT_GE(command->width(), command->sizeHint().width());
        EXPECT_TRUE(UiTesting::looksFixedWidth(command));
        EXPECT_TRUE(command->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
}

// The code field is centred; its placeholder stays while it has the focus, until typing starts.
TEST_F(LockScreenTest, TheCodePlaceholderStaysWhileTheFieldHasTheFocus)
{
    LockScreen screen;
    QLineEdit* code = codeStage(screen);
    ASSERT_TRUE(code && code->hasFocus());
    EXPECT_EQ(code->placeholderText(), QStringLiteral("Code"));

    const QImage withPlaceholder = code->grab().toImage();
    const QString placeholder = code->placeholderText();
    code->setPlaceholderText(QString());
    const QImage without = code->grab().toImage();
    code->setPlaceholderText(placeholder);
    EXPECT_NE(withPlaceholder, without);
    // Typing replaces it.
    QTest::keyClick(code, Qt::Key_1);
    code->setPlaceholderText(QString());
    const QImage typedWithout = code->grab().toImage();
    code->setPlaceholderText(placeholder);
    EXPECT_EQ(code->grab().toImage(), typedWithout);
}

namespace {

// The box around the pixels of an image that `ink` picks, empty when there are none.
template <typename Ink> QRect inkBox(const QImage& image, Ink ink)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (ink(image.pixelColor(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

// The text cursor of the empty code field stands beside its centred placeholder, never across it.
// The placeholder is drawn once in magenta, so that its pixels are told apart whatever the font and
// the antialiasing (the cursor inverts what it covers, which is never magenta), and once in the
// field's background colour, which leaves the cursor alone inside the frame.
TEST_F(LockScreenTest, TheCursorStandsBesideTheCodePlaceholder)
{
    LockScreen screen;
    QLineEdit* code = codeStage(screen);
    ASSERT_TRUE(code && code->hasFocus());
    const auto drawn = [&](const QColor& placeholderColour) {
        QPalette palette = code->palette();
        palette.setColor(QPalette::PlaceholderText, placeholderColour);
        code->setPalette(palette);
        return code->grab().toImage();
    };
    const QColor base = code->palette().color(QPalette::Base);
    const QImage image = drawn(QColor(255, 0, 255));
    const QImage bare = drawn(base);
    const QRect placeholder =
        inkBox(image, [](const QColor& c) { return c.red() - c.green() > 60 && c.blue() - c.green() > 60; });
    const int frame = 4;
    QRect cursor = inkBox(bare.copy(bare.rect().adjusted(frame, frame, -frame, -frame)),
                          [&](const QColor& c) { return c != base; });
    cursor.translate(frame, frame);
    ASSERT_FALSE(placeholder.isEmpty());
    ASSERT_FALSE(cursor.isEmpty());
    EXPECT_TRUE(cursor.right() < placeholder.left() || cursor.left() > placeholder.right())
        << "cursor x " << cursor.left() << ".." << cursor.right() << ", placeholder x " << placeholder.left() << ".."
        << placeholder.right();
    // Still centred.
    EXPECT_LE(std::abs(placeholder.center().x() - image.width() / 2), 4);
}

// A refused password or code is gone from its field for good: Undo brings nothing back.
TEST_F(LockScreenTest, ARefusedEntryCannotBeBroughtBackWithUndo)
{
    for (const bool code : {false, true}) {
        SCOPED_TRACE(code ? "code" : "password");
        LockScreen screen;
        QLineEdit* field = nullptr;
        if (code) {
            field = codeStage(screen);
        } else {
            lock();
            screen.show();
            finishLockCalls();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
            field = screen.focusField();
        }
        ASSERT_TRUE(field);
        field->setFocus();
        QTest::keyClicks(field, code ? QStringLiteral("123456") : QStringLiteral("not the password"));
        QTest::keyClick(field, Qt::Key_Return);
        finishLockCalls();
        ASSERT_TRUE(
            screen.message().startsWith(code ? QStringLiteral("Wrong code.") : QStringLiteral("Wrong password.")))
            << screen.message().toStdString();
        ASSERT_EQ(screen.focusField(), field);
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
        EXPECT_TRUE(field->text().isEmpty());
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(field->text().isEmpty()) << field->text().toStdString();
        EXPECT_FALSE(field->isUndoAvailable());
    }
}

// A password store that gives no answer in time is said as such, at once and after an attempt, in
// both languages, never as a store that does not run; the screen stays locked.
TEST_F(LockScreenTest, AStoreThatDoesNotAnswerIsSaidAsSuch)
{
    lock();
    store->stalled = true;
    for (const bool turkish : {true, false}) {
        Lang::set(turkish);
        LockScreen screen;
        showAndCheck(screen);
        EXPECT_EQ(screen.message(), AppLock::stalledText());
        EXPECT_FALSE(unlocksWith(screen, password));
        EXPECT_EQ(screen.message(), AppLock::stalledText());
        EXPECT_NE(screen.message(), AppLock::noStoreText());
        EXPECT_TRUE(
            screen.message().contains(turkish ? QStringLiteral("yanıt vermiyor") : QStringLiteral("isn't answering")));
        EXPECT_TRUE(screen.message().contains(turkish ? QStringLiteral("tekrar dene") : QStringLiteral("try again")));
    }
    // Once it answers, the same screen takes the password.
    store->stalled = false;
    LockScreen screen;
    showAndCheck(screen);
    EXPECT_TRUE(unlocksWith(screen, password));
}

// With no password store running, a lock set up earlier was said as a store to unlock: it says that
// none runs, at once and after an attempt, in both languages; the screen stays locked.
TEST_F(LockScreenTest, NoStoreRunningIsSaidAsSuch)
{
    lock();
    store->noStore = true;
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
        LockScreen screen;
        showAndCheck(screen);
        EXPECT_EQ(screen.message(), c.says);
        EXPECT_FALSE(unlocksWith(screen, password));
        EXPECT_EQ(screen.message(), c.says);
    }
}

// While it is not known whether a lock stands, the screen says it is checking and offers nothing to
// type into; then the password field comes, with the focus.
TEST_F(LockScreenTest, WhileTheLockIsCheckedNothingCanBeTyped)
{
    lock();
    LockScreen screen;
    screen.setChecking(true);
    screen.resize(600, 400);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    finishLockCalls();
    for (const QWidget* w : screen.findChildren<QWidget*>())
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPushButton*>(w)) {
            EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
        }
    QStringList texts;
    for (const QLabel* l : screen.findChildren<QLabel*>())
        if (l->isVisible())
            texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Checking the lock…"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(screen.findChild<Spinner*>()->spinning());

    screen.setChecking(false);
    EXPECT_TRUE(screen.focusField()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.focusField()->hasFocus(); }));
    EXPECT_FALSE(screen.findChild<Spinner*>()->spinning());
}

// The last refusal stood beside the spinner for as long as the next attempt was checked (seconds,
// while another Korvalo holds the record's turn), as if it were the answer. It goes when the attempt
// starts, keeping its room so that the field and the button stay where they are, and the answer
// takes its place.
TEST_F(LockScreenTest, TheLastRefusalGoesWhileTheNextAttemptIsChecked)
{
    lock();
    LockScreen screen;
    screen.resize(600, 400);
    showAndCheck(screen);
    EXPECT_FALSE(unlocksWith(screen, QStringLiteral("not the password")));
    ASSERT_EQ(screen.message(), QStringLiteral("Wrong password. 4 attempts left before a wait."));
    QPushButton* button = nullptr;
    for (QPushButton* b : screen.findChildren<QPushButton*>())
        if (b->isVisible())
            button = b;
    ASSERT_TRUE(button);
    const QPoint buttonAt = button->mapTo(&screen, QPoint(0, 0));

    store->hold();
    screen.focusField()->setText(QStringLiteral("still not the password"));
    screen.submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->waiting(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.busy());
    EXPECT_EQ(screen.message(), QString());
    for (const QLabel* l : screen.findChildren<QLabel*>())
        if (l->isVisible()) {
            EXPECT_FALSE(l->text().startsWith(QStringLiteral("Wrong password"))) << l->text().toStdString();
        }
    EXPECT_EQ(button->mapTo(&screen, QPoint(0, 0)), buttonAt);

    store->release();
    finishLockCalls();
    EXPECT_EQ(screen.message(), QStringLiteral("Wrong password. 3 attempts left before a wait."));
}
