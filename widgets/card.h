#pragma once

#include "widgets/colors.h"

#include <QFrame>

// A card of a screen: a full-width rounded rectangle filled with the faintest fill colour at half
// opacity (or another named colour), holding a layout of its own.
class Card : public QFrame {
    Q_OBJECT
  public:
    // `fill` is painted at half opacity.
    explicit Card(QWidget* parent = nullptr, int radius = 12, NamedColor fill = NamedColor::quaternaryFill);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int radius_;
    NamedColor fill_;
};
