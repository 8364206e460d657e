#pragma once

#include <QFrame>

// A card of a screen: a full-width rounded rectangle filled with the faintest fill colour at half
// opacity (or another named colour), holding a layout of its own.
class Card : public QFrame {
    Q_OBJECT
  public:
    explicit Card(QWidget* parent = nullptr, int radius = 12);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int radius_;
};
