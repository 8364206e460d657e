#pragma once

#include "engine/records/people.h"
#include "state/agefilter.h"
#include "state/pane.h"

#include <QList>
#include <QWidget>

#include <optional>

class QComboBox;
class QHBoxLayout;
class Segmented;

// The people screen's filter row: the channel picker, the last-contact picker and the date-added
// picker (only on the panes that offer it), in one row where they fit and in two where they do not.
// It shows the choices it is told and says which one the user made; the screen holds the filter.
class PeopleFilterRow : public QWidget {
    Q_OBJECT
  public:
    // The channel picker's "All"; each channel has its Channel::Value. (A negative id would make
    // the button group pick one itself.)
    static constexpr int allChannelsId = 100;

    explicit PeopleFilterRow(Pane pane, QWidget* parent = nullptr);

    // The channels offered after "All", with `chosen` (none: "All") shown.
    void setChannels(const QList<Channel>& channels, std::optional<Channel> chosen);
    // The date-added choices with the years in which people were added (newest first), with
    // `chosen` shown; a chosen year no longer among them stays offered while it is chosen.
    void setAddedChoices(QList<int> years, const AddedFilter& chosen);
    void showChannel(std::optional<Channel> channel);
    void showAge(AgeFilter age);
    // The pane decides whether the date-added picker is offered.
    void setPane(Pane pane);
    // One row when `available` (the width the row may take) holds every picker, else two.
    void fitTo(int available);

    // What a test or a screenshot looks at.
    Segmented* channelPicker() const { return channels_; }
    QComboBox* agePicker() const { return age_; }
    QComboBox* addedPicker() const { return added_; }

  Q_SIGNALS:
    void channelChosen(std::optional<Channel> channel);
    void ageChosen(AgeFilter age);
    void addedChosen(AddedFilter added);

  private:
    void place();

    Pane pane_;
    Segmented* channels_;
    QComboBox* age_;
    QComboBox* added_;
    QHBoxLayout* row1_;
    QHBoxLayout* row2_;
    bool narrow_ = false;
};
