#pragma once

#include "app/pane.h"

#include <QWidget>

// The place in the window of a pane whose screen is not part of the window itself: it shows the
// pane's title until that screen is plugged into DetailScreens::standard().
class PaneSlot : public QWidget {
    Q_OBJECT
  public:
    explicit PaneSlot(Pane pane, QWidget* parent = nullptr);
};
