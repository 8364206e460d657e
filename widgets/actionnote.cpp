#include "widgets/actionnote.h"

#include "state/model.h"
#include "widgets/focus.h"
#include "widgets/ui.h"

#include <QHideEvent>
#include <QPointer>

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
}

void ActionNote::arm()
{
    armed() = this;
    // The failure of an earlier change is no longer the news.
    model_.clearActionError();
}

void ActionNote::follow()
{
    const QString& error = model_.actionError();
    const bool shown = !error.isEmpty() && armed() == this;
    if (shown)
        setText(error);
    Focus::setVisible(this, shown);
}

void ActionNote::hideEvent(QHideEvent* event)
{
    QLabel::hideEvent(event);
    // Its screen left the window while it told of a failure: told, and done with.
    if (!event->spontaneous() && armed() == this && !isHidden())
        model_.clearActionError();
}
