/*
 * Nests a width-limited widget in a page that the scroll area resizes to its viewport, so content
 * wraps to the width and scrolls only vertically.
 */
#include "widgets/screencolumn.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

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
    // The column takes the width first; the stretches share what its maximum leaves: about 176
    // each for a 1000 wide page and a maximum of 600.
    centred->addStretch(0);
    centred->addWidget(inner, 1);
    centred->addStretch(0);
    setWidget(page);
    viewport()->setAutoFillBackground(false);
}
