#include "widgets/sheet.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace Sheet {

namespace {

QList<QPointer<QDialog>>& held()
{
    static QList<QPointer<QDialog>> dialogs;
    return dialogs;
}

// Centres the dialog over the window of its parent, inside that window's screen. Qt's own
// placement guesses a window frame where there is none and moves each dialog up and left by that
// guess, so a sheet over a sheet ended up near the top of the screen.
void centre(QDialog* dialog)
{
    QWidget* parent = dialog->parentWidget();
    if (!parent)
        return;
    QWidget* over = parent->window();
    if (!dialog->testAttribute(Qt::WA_Resized))
        dialog->adjustSize();
    QRect placed(QPoint(0, 0), dialog->size());
    placed.moveCenter(over->geometry().center());
    if (const QScreen* screen = over->screen()) {
        const QRect room = screen->availableGeometry();
        placed.moveLeft(std::max(room.left(), std::min(placed.left(), room.right() + 1 - placed.width())));
        placed.moveTop(std::max(room.top(), std::min(placed.top(), room.bottom() + 1 - placed.height())));
    }
    // The inside of the window, not its frame: the frame is not known before it is shown.
    dialog->setGeometry(placed);
}

} // namespace

void present(QDialog* dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAttribute(Qt::WA_WindowPropagation);
    dialog->setWindowModality(Qt::WindowModal);
    centre(dialog);
    dialog->open();
}

void closeAll()
{
    // Menus and pop-ups first: they hold the input while open.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!popup->close())
            popup->hide();
        if (QApplication::activePopupWidget() == popup)
            break;
    }
    // Newest dialogs first, so that a sheet over a sheet goes before its parent.
    const QWidgetList windows = QApplication::topLevelWidgets();
    QList<QPointer<QDialog>> dialogs;
    for (QWidget* w : windows)
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            dialogs.prepend(d);
    for (const QPointer<QDialog>& d : dialogs) {
        if (!d || !d->isVisible())
            continue;
        d->reject();
        if (d && d->isVisible()) {
            d->hide();
            // Kept with the window rather than with the screen that opened it, which the lock
            // takes away.
            QWidget* parent = d->parentWidget();
            if (parent && parent->window() != parent)
                d->setParent(parent->window(), d->windowFlags());
            held().append(d);
        }
    }
}

void reopenHeld()
{
    const QList<QPointer<QDialog>> dialogs = std::exchange(held(), {});
    for (const QPointer<QDialog>& d : dialogs)
        if (d && !d->isVisible())
            d->open();
}

} // namespace Sheet
