#pragma once

#include <QScrollArea>

class QVBoxLayout;

// The frame of a screen: one vertically scrolling column, centred in the window and at most
// `maxWidth` wide; the screen fills column(), or a body it builds again whenever what it shows
// changes (newBody()).
class ScreenColumn : public QScrollArea {
    Q_OBJECT
  public:
    explicit ScreenColumn(int maxWidth, QWidget* parent = nullptr);
    QVBoxLayout* column() const { return column_; }

  protected:
    // An empty body in the column in place of the one shown so far; its column, 16 apart.
    QVBoxLayout* newBody();

  private:
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
};
