// The unlock screen: what it says of a damaged record, and the code field's placeholder.
#include "screens/lockscreen.h"

#include "tests/lock/locktesting.h"
#include "tests/screens/uitesting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>

using LockScreenTest = LockTest;

// A record that does not decode keeps the screen locked, and the screen says at once that the
// record is damaged and how to remove it (the settings cannot be reached while locked).
TEST_F(LockScreenTest, ADamagedRecordIsNamedWithTheCommandThatRemovesIt)
{
    store->item = QByteArrayLiteral("{\"salt\":");
    for (const bool turkish : {false, true}) {
        Lang::forceForTesting(turkish);
        LockScreen screen;
        bool unlocked = false;
        QObject::connect(&screen, &LockScreen::unlocked, [&] { unlocked = true; });
        screen.show();
        EXPECT_EQ(screen.message(), AppLock::damagedText());
        EXPECT_TRUE(screen.message().contains(QStringLiteral("\"Korvalo kilidi\"")));
        EXPECT_TRUE(screen.message().endsWith(AppLock::removeCommand()));
        screen.focusField()->setText(password);
        screen.submit();
        EXPECT_FALSE(unlocked);
        EXPECT_EQ(screen.message(), AppLock::damagedText());
    }
}

// Nothing typed can open a damaged record, so the screen offers no field or button for it; the
// command that removes the record stands on a line of its own, fixed-width and selectable.
TEST_F(LockScreenTest, ADamagedRecordLeavesOnlyItsRemoval)
{
    store->item = QByteArrayLiteral("{\"salt\":");
    for (const bool turkish : {false, true}) {
        Lang::forceForTesting(turkish);
        LockScreen screen;
        screen.show();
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
    // A steady cursor: a blink between two pictures would tell them apart.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    lock(QByteArray(20, '\x03'));
    LockScreen screen;
    screen.resize(600, 400);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    screen.focusField()->setText(password);
    screen.submit();
    ASSERT_TRUE(screen.needsCode());
    QLineEdit* code = screen.focusField();
    ASSERT_TRUE(QTest::qWaitFor([&] { return code->hasFocus(); }));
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
    QGuiApplication::styleHints()->setCursorFlashTime(flash);
}
