#pragma once

#include <QWidget>

// A turning arc that says work is going on; it turns only while shown.
class Spinner : public QWidget {
    Q_OBJECT
  public:
    explicit Spinner(int size, QWidget* parent = nullptr);

    // A spinner that comes and goes with work in a shown window is stopped instead of hidden: it
    // keeps its place and draws nothing. Showing or hiding a widget under the pointer makes Qt ask
    // the display server where the pointer is and wait for the answer, which a busy server can
    // keep for a tenth of a second.
    void setSpinning(bool on);
    bool spinning() const { return spinning_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void updateTimer(bool shown);

    int angle_ = 0;
    int timer_ = 0;
    bool spinning_ = true;
};
