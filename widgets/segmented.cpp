#include "widgets/segmented.h"

#include "widgets/segmentbutton.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>

Segmented::Segmented(const QStringList& titles, QWidget* parent) : QWidget(parent), group_(new QButtonGroup(this))
{
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    group_->setExclusive(true);
    for (int i = 0; i < titles.size(); ++i) {
        auto* b = new SegmentButton(titles[i]);
        group_->addButton(b, i);
        h->addWidget(b);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(group_, &QButtonGroup::idClicked, this, &Segmented::chosen);
}

int Segmented::current() const
{
    return group_->checkedId();
}

void Segmented::select(int index)
{
    if (QAbstractButton* b = group_->button(index)) {
        b->setChecked(true);
        return;
    }
    // No segment matches: none is shown as chosen.
    group_->setExclusive(false);
    for (QAbstractButton* b : group_->buttons())
        b->setChecked(false);
    group_->setExclusive(true);
}

QAbstractButton* Segmented::segment(int index) const
{
    return group_->button(index);
}

int Segmented::count() const
{
    return int(group_->buttons().size());
}
