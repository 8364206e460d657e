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
    // A new, empty body for the column, its items 16 apart; showBody() puts it in place of the one
    // shown so far once it is filled.
    QVBoxLayout* newBody();
    void showBody();

  private:
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    QWidget* next_ = nullptr;
};
