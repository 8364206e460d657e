/*
 * Lays out three pickers in one or two rows and translates between their item ids or data and the
 * filter values of the screen. place() is the one spot that distributes the pickers, from
 * `narrow_` and `pane_`; the constructor, setPane() and a fitTo() that changes the row count go
 * through it. Choices travel out as signals and come back through the show and set methods, and no
 * filter is stored here.
 */
#include "screens/peoplefilterrow.h"

#include "core/lang.h"
#include "state/peoplelist.h"
#include "widgets/segmented.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

PeopleFilterRow::PeopleFilterRow(Pane pane, QWidget* parent) : QWidget(parent), pane_(pane)
{
    channels_ = new Segmented;
    channels_->setObjectName(QStringLiteral("channels"));
    channels_->setAccessibleName(L("Kanal", "Channel"));
    connect(channels_, &Segmented::chosen, this, [this](int id) {
        // A channel's id is also its index in Channel::allCases, so the channel values must follow
        // the order of that array. allChannelsId is no index and has to be sorted out first.
        Q_EMIT channelChosen(id == allChannelsId ? std::nullopt
                                                 : std::optional<Channel>(Channel::allCases[size_t(id)]));
    });
    age_ = new QComboBox;
    age_->setAccessibleName(L("Son iletişim", "Last contact"));
    age_->setToolTip(L("Son iletişim tarihine göre süz", "Filter by last contact date"));
    for (AgeFilter a : AgeFilter::allCases)
        age_->addItem(a.title(), int(a.value));
    // activated fires for the user's choice only, not for setCurrentIndex(), so showing a filter
    // in a combo box doesn't report it back as a new choice.
    connect(age_, &QComboBox::activated, this,
            [this](int i) { Q_EMIT ageChosen(AgeFilter(AgeFilter::Value(age_->itemData(i).toInt()))); });
    added_ = new QComboBox;
    added_->setAccessibleName(L("Rehbere eklenme", "Added to Contacts"));
    added_->setToolTip(L("Rehbere eklenme tarihine göre süz", "Filter by the date added to Contacts"));
    connect(added_, &QComboBox::activated, this, [this](int i) {
        // Items carry their filter as a list of two numbers, kind and year. A separator has no
        // such list, so the size check passes over it.
        const QVariantList item = added_->itemData(i).toList();
        if (item.size() == 2)
            Q_EMIT addedChosen(AddedFilter{AddedFilter::Kind(item[0].toInt()), item[1].toInt()});
    });
    // The screen may be as narrow as the two rows need; the rows follow its width (fitTo).
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    row1_ = new QHBoxLayout;
    row1_->setSpacing(10);
    row2_ = new QHBoxLayout;
    row2_->setSpacing(10);
    rows->addLayout(row1_);
    rows->addLayout(row2_);
    // Needs the pickers and both row layouts to exist, so it comes last. `narrow_` is still false,
    // which makes the first arrangement a single row until fitTo() measures.
    place();
}

void PeopleFilterRow::place()
{
    // Both rows are emptied first, stretches included; otherwise each new arrangement would leave
    // another stretch behind.
    for (QHBoxLayout* row : {row1_, row2_})
        while (QLayoutItem* item = row->takeAt(0))
            delete item; // the widgets stay; only their places go
    row1_->addWidget(channels_);
    QHBoxLayout* second = narrow_ ? row2_ : row1_;
    second->addWidget(age_);
    second->addWidget(added_);
    row1_->addStretch(1);
    if (narrow_)
        row2_->addStretch(1);
    added_->setVisible(PeopleList::offersAddedFilter(pane_));
}

void PeopleFilterRow::fitTo(int available)
{
    // Worked out from the pane, not from the picker's visibility, which follows only afterwards.
    const bool offersAdded = PeopleList::offersAddedFilter(pane_);
    // The 10s repeat the spacing of the row layouts and must change with it. With hints of 300,
    // 120 and 140 the single row needs 300 + 10 + 120 + 10 + 140 = 580: at 580 it stays one row,
    // at 579 it becomes two.
    const int needed = channels_->sizeHint().width() + 10 + age_->sizeHint().width() +
                       (offersAdded ? 10 + added_->sizeHint().width() : 0);
    const int age = age_->sizeHint().width() + (offersAdded ? 10 + added_->sizeHint().width() : 0);
    // The minimum is that of the two-row form, the wider of its rows: max(300, 270) = 300 in the
    // same example. Asking for the single row's width here would keep the screen from ever getting
    // narrow enough to split it.
    setMinimumWidth(std::max(channels_->sizeHint().width(), age));
    const bool narrow = needed > available;
    if (narrow != narrow_) {
        narrow_ = narrow;
        place();
    }
}

void PeopleFilterRow::setPane(Pane pane)
{
    pane_ = pane;
    // Keeps the current number of rows, though the needed width may differ on the new pane; only
    // fitTo() measures again.
    place();
}

void PeopleFilterRow::setChannels(const QList<Channel>& channels, std::optional<Channel> chosen)
{
    QList<std::pair<QString, int>> segments{{L("Tümü", "All"), allChannelsId}};
    for (Channel c : channels)
        segments.append({c.title(), int(c.value)});
    channels_->setSegments(segments);
    // The segments must exist before they can be named or, below, selected, so this follows
    // setSegments().
    for (const auto& [title, id] : segments)
        channels_->segment(id)->setObjectName(id == allChannelsId ? QStringLiteral("all")
                                                                  : Channel::allCases[size_t(id)].rawValue());
    showChannel(chosen);
}

void PeopleFilterRow::setAddedChoices(QList<int> years, const AddedFilter& chosen)
{
    added_->clear();
    const auto add = [this](const AddedFilter& f) {
        added_->addItem(f.title(), QVariantList{int(f.kind), f.yearValue});
    };
    add(AddedFilter{AddedFilter::any, 0});
    add(AddedFilter{AddedFilter::d30, 0});
    add(AddedFilter{AddedFilter::y1, 0});
    added_->insertSeparator(added_->count());
    // A year chosen before a reload that no longer has anyone stays offered while it is chosen.
    if (chosen.kind == AddedFilter::year && !years.contains(chosen.yearValue)) {
        // With 2024 and 2022 offered and 2023 chosen, the list becomes 2024, 2023, 2022. `years`
        // is a copy, so the caller's list is untouched.
        years.append(chosen.yearValue);
        std::sort(years.begin(), years.end(), std::greater<int>());
    }
    for (int y : years)
        add(AddedFilter::ofYear(y));
    added_->insertSeparator(added_->count());
    add(AddedFilter{AddedFilter::uncertain, 0});
    // Looks the choice up by value, since its position shifts with the number of years. The first
    // item added to an empty combo box becomes current, so without a match "any" stays shown.
    for (int i = 0; i < added_->count(); ++i) {
        const QVariantList item = added_->itemData(i).toList();
        if (item.size() == 2 && AddedFilter{AddedFilter::Kind(item[0].toInt()), item[1].toInt()} == chosen)
            added_->setCurrentIndex(i);
    }
}

void PeopleFilterRow::showChannel(std::optional<Channel> channel)
{
    channels_->select(channel ? int(channel->value) : allChannelsId);
}

void PeopleFilterRow::showAge(AgeFilter age)
{
    // Finds the item by the number the constructor stored with it, so the order of the items
    // doesn't matter.
    age_->setCurrentIndex(age_->findData(int(age.value)));
}
