#pragma once

#include <QWidget>

// A turning arc that says work is going on; it turns only while shown.
class Spinner : public QWidget {
    Q_OBJECT
  public:
    explicit Spinner(int size, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    int angle_ = 0;
    int timer_ = 0;
};
