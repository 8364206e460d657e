#include "widgets/screencolumn.h"

#include "widgets/ui.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

ScreenColumn::ScreenColumn(int maxWidth, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* centred = new QHBoxLayout(page);
    centred->setContentsMargins(24, 24, 24, 24);
    auto* inner = new QWidget;
    inner->setMaximumWidth(maxWidth);
    column_ = new QVBoxLayout(inner);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(16);
    centred->addStretch(0);
    centred->addWidget(inner, 1);
    centred->addStretch(0);
    setWidget(page);
    viewport()->setAutoFillBackground(false);
}

QVBoxLayout* ScreenColumn::newBody()
{
    // A child of the screen, so that it goes with it, but not shown until it takes its place.
    delete next_;
    next_ = new QWidget(this);
    auto* v = new QVBoxLayout(next_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);
    return v;
}

void ScreenColumn::showBody()
{
    if (next_)
        Ui::replace(column_, body_, std::exchange(next_, nullptr));
}
