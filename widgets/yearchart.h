#pragma once

#include "engine/records/people.h"

#include <QList>
#include <QWidget>

// One bar segment of the per-year chart: a channel's contacts in one calendar year.
struct YearPoint {
    int year = 0;
    Channel channel = Channel::call;
    qint64 count = 0;

    bool operator==(const YearPoint& o) const { return year == o.year && channel == o.channel && count == o.count; }
};

// The per-year bar chart of the person detail: one bar per year (ascending), its channels stacked
// in channel order in their colours, a count axis with round steps and light grid lines, the years
// under the bars and a legend of the channels shown. Painted with QPainter in the palette's text
// colours, so both appearances read.
class YearChart : public QWidget {
    Q_OBJECT
  public:
    explicit YearChart(QList<YearPoint> points, QWidget* parent = nullptr);

    // The years in bar order and each bar's total.
    QList<int> years() const;
    // The count axis's step and top for the largest bar.
    static qint64 step(qint64 largest);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QList<YearPoint> points_;
};
