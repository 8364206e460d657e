#include "widgets/actionnote.h"

#include "core/lang.h"
#include "state/model.h"
#include "widgets/focus.h"
#include "widgets/ui.h"

#include <QApplication>
#include <QHideEvent>
#include <QScrollArea>

#include <utility>

namespace {

// The note beside the control the user last used to change a list.
QPointer<ActionNote>& armed()
{
    static QPointer<ActionNote> note;
    return note;
}

} // namespace

ActionNote::ActionNote(Model& model, QWidget* parent) : QLabel(parent), model_(model)
{
    setObjectName(QStringLiteral("actionError"));
    setFont(Theme::font(Theme::TextStyle::callout));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    Theme::setTone(this, NamedColor::red);
    Ui::makeSelectable(this);
    hide();
    connect(&model_, &Model::actionErrorChanged, this, &ActionNote::follow);
    connect(&model_, &Model::listWriteWaitingChanged, this, &ActionNote::follow);
}

void ActionNote::arm(const QString& subject)
{
    const QPointer<ActionNote> before = std::exchange(armed(), this);
    subject_ = subject;
    used_ = QApplication::focusWidget();
    // The failure of an earlier change is no longer the news; a change still waiting for the
    // archive is told here now, where the next one waits behind it.
    model_.clearActionError();
    if (before && before != this)
        before->follow();
    follow();
}

void ActionNote::follow()
{
    const QString& error = model_.actionError();
    const bool failed = !error.isEmpty();
    const bool shown = (failed || model_.listWriteWaiting()) && armed() == this;
    if (shown && failed) {
        setText(subject_ + error);
        Theme::setTone(this, NamedColor::red);
    } else if (shown) {
        setText(L("Kaydediliyor… Arşiv başka bir işle meşgulken bu yarım dakikayı bulabilir.",
                  "Saving… While the archive is busy with other work, this can take up to half a minute."));
        Theme::setTone(this, NamedColor::secondary);
    }
    const bool appears = shown && isHidden();
    Focus::setVisible(this, shown);
    if (appears)
        keepInView();
}

void ActionNote::keepInView()
{
    if (!used_ || !window()->isAncestorOf(used_))
        return;
    // The layouts make room for the note now, so that the areas below measure their new size.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QWidget* w = used_->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            area->ensureWidgetVisible(used_, 0, 8);
}

void ActionNote::hideEvent(QHideEvent* event)
{
    QLabel::hideEvent(event);
    // Its screen left the window while it told of a failure: told, and done with.
    if (!event->spontaneous() && armed() == this && !isHidden())
        model_.clearActionError();
}
