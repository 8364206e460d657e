#include "widgets/sheet.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace Sheet {

namespace {

QList<QPointer<QDialog>>& held()
{
    static QList<QPointer<QDialog>> dialogs;
    return dialogs;
}

} // namespace

void present(QDialog* dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAttribute(Qt::WA_WindowPropagation);
    dialog->setWindowModality(Qt::WindowModal);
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
