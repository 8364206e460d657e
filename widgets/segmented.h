#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <utility>

class QAbstractButton;
class QButtonGroup;

// The one segmented picker of the application: a row of joined checkable segments (the outer ends
// rounded, thin dividers between), exactly one chosen, only as wide as its segments need. The
// chosen segment is filled with the accent colour and its text in the accent's text colour, so the
// choice stands out in light and dark alike. Each segment has an id (by default its place in the
// row); choosing one with the mouse or the keyboard emits chosen(id); select() sets the choice
// from elsewhere without emitting.
//
// To the keyboard and to assistive technology it is a group of radio buttons: the segments are one
// Tab stop, where the picker itself stands in the focus order, landing on the chosen segment; the
// arrow keys move the choice within; each segment is heard as a radio button, checked when chosen.
// Give the picker an accessible name that says what is chosen.
class Segmented : public QWidget {
    Q_OBJECT
  public:
    explicit Segmented(const QStringList& titles = {}, QWidget* parent = nullptr);

    // Puts these segments (title and id, ids 0 or above) in place of the row's.
    void setSegments(const QList<std::pair<QString, int>>& segments);
    // The chosen segment's id, -1 when none is.
    int current() const;
    // Chooses the segment with this id; none is shown as chosen when no segment has it.
    void select(int id);
    QAbstractButton* segment(int id) const;
    QList<QAbstractButton*> segments() const;
    int count() const;

  Q_SIGNALS:
    void chosen(int id);

  private:
    // Only the chosen segment (the first when none is) is a Tab stop.
    void keepOneStop();

    // A plain button (a tool button is heard as a check box however exclusive it is).
    class Segment : public QAbstractButton {
      public:
        explicit Segment(const QString& text, QWidget* parent = nullptr);
        QSize sizeHint() const override;
        QSize minimumSizeHint() const override { return sizeHint(); }

      protected:
        void paintEvent(QPaintEvent* event) override;
    };

    QButtonGroup* group_;
};
