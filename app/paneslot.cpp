/*
 * Fills the slot once, on construction: the bold title sits at the top and the trailing stretch
 * takes the remaining height, keeping it there.
 */
#include "app/paneslot.h"

#include "app/ui.h"

#include <QLabel>
#include <QVBoxLayout>

PaneSlot::PaneSlot(Pane pane, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(pane.title());
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 20, 24, 24);
    QLabel* title = Ui::label(pane.title(), Theme::TextStyle::title);
    title->setFont(Theme::font(Theme::TextStyle::title, QFont::Bold));
    v->addWidget(title);
    v->addStretch(1);
}
