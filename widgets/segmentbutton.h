#pragma once

#include <QToolButton>

// One segment of a segmented picker: a checkable button that draws itself as part of a row of
// joined segments (the outer ends rounded, thin dividers between), the chosen one filled with the
// accent colour and its text in the accent's text colour, so the choice stands out in light and
// dark alike. The segments of a picker share a QButtonGroup and sit side by side without spacing;
// which of them are the ends follows from their places in the row.
class SegmentButton : public QToolButton {
    Q_OBJECT
  public:
    explicit SegmentButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
};
