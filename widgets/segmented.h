#pragma once

#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// A segmented picker: one checkable segment per choice, exactly one chosen, only as wide as its
// segments need. Choosing a segment with the mouse or the keyboard emits chosen(); select() sets
// the choice from elsewhere without emitting.
class Segmented : public QWidget {
    Q_OBJECT
  public:
    explicit Segmented(const QStringList& titles, QWidget* parent = nullptr);

    // The chosen segment, -1 when none is.
    int current() const;
    void select(int index);
    QAbstractButton* segment(int index) const;
    int count() const;

  Q_SIGNALS:
    void chosen(int index);

  private:
    QButtonGroup* group_;
};
