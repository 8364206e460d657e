#pragma once

#include <QScrollArea>

class QVBoxLayout;

// The frame of a screen: one vertically scrolling column, centred in the window and at most
// `maxWidth` wide; the screen fills column() once and updates what is in it.
class ScreenColumn : public QScrollArea {
    Q_OBJECT
  public:
    explicit ScreenColumn(int maxWidth, QWidget* parent = nullptr);
    QVBoxLayout* column() const { return column_; }

  private:
    QVBoxLayout* column_;
};
