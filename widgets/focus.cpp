#include "widgets/focus.h"

#include <QApplication>
#include <QWidget>

namespace Focus {

bool within(const QWidget* widget)
{
    if (!widget)
        return false;
    // The window's own focus widget counts too: while a dialog stands over the window, that is the
    // one the window gives the focus back to.
    for (const QWidget* focus : {QApplication::focusWidget(), widget->window()->focusWidget()})
        if (focus && (focus == widget || widget->isAncestorOf(focus)))
            return true;
    return false;
}

void keepOut(QWidget* leaving, QWidget* holder)
{
    if (!within(leaving))
        return;
    if (!holder)
        holder = leaving->parentWidget();
    // Not a window of its own: there the focus has nowhere else to wait.
    if (holder && holder != leaving)
        holder->setFocus(Qt::OtherFocusReason);
}

void setVisible(QWidget* widget, bool visible, QWidget* holder)
{
    if (!widget)
        return;
    if (!visible)
        keepOut(widget, holder);
    widget->setVisible(visible);
}

void setEnabled(QWidget* widget, bool enabled, QWidget* holder)
{
    if (!widget)
        return;
    if (!enabled)
        keepOut(widget, holder);
    widget->setEnabled(enabled);
}

} // namespace Focus
