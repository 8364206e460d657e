#pragma once

#include "contacts/duplicates.h"

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>

class Model;

// The duplicate groups of the model as list rows. A new list of groups is taken in by removing
// the rows that went and inserting the ones that came, so that the view keeps its scroll
// position, its current row and every other row as it was; only a change of order resets it.
class DuplicateRows : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { IdRole = Qt::UserRole + 1 };
    // What of a row has the keyboard focus: the group itself, its Merge button or its hide link.
    enum class Part { group, merge, hide };

    explicit DuplicateRows(const Model& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const DuplicateGroup& group(int row) const { return groups_[row]; }
    // Whether a group holds a number or address protected by the last load.
    bool isProtected(int row) const;

    // Takes in the model's groups as they are now.
    void follow();
    // The protected marks or the buttons' states changed: every row is drawn again.
    void redraw();

    // The part of a row that has the focus while the row does; its accessible name says which.
    Part focusPart(int row) const;
    void setFocusPart(int row, Part part);

  private:
    void changed(const QString& id);

    const Model& model_;
    QList<DuplicateGroup> groups_;
    // Kept by the group's id: rows come and go around it.
    QString focusId_;
    Part focusPart_ = Part::group;
};

// Paints one group of the duplicates list: the reason symbol, the title with the protected mark
// 6 points after it, the caption and one line per card, and at the right the Merge button with
// the hide link below it. No widget per row; a click on a painted button is the delegate's.
class DuplicateRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    // Where a row's parts lie in a row drawn in `rowRect`.
    struct Layout {
        QRect symbol;
        QRect title;
        QRect lock; // empty unless the group is protected
        QRect caption;
        QList<QRect> cards;
        QRect merge;
        QRect hide;
    };

    DuplicateRowDelegate(const Model& model, const DuplicateRows& rows, QObject* parent = nullptr);

    Layout layout(const QRect& rowRect, int row) const;
    static int rowHeight(qsizetype cards);
    // The tooltip at a point of a row, empty where there is none.
    QString toolTipAt(const QRect& rowRect, const QPoint& pos, int row) const;

    // Presses a row's Merge button (nothing while a load runs) or its hide link.
    void press(int row, DuplicateRows::Part part);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  Q_SIGNALS:
    void mergeClicked(int row);
    void hideClicked(int row);

  private:
    const Model& model_;
    const DuplicateRows& rows_;
    QString mergeText_;
    QString hideText_;
};

// The list of groups, driven by the keyboard as well as by the mouse: the arrow keys move the
// focus from group to group, Tab on to the group's Merge button and its hide link and then out of
// the list (Shift+Tab back), and Enter or Space presses the one that has it.
class DuplicateList : public QListView {
    Q_OBJECT
  public:
    DuplicateList(const Model& model, DuplicateRows& rows, DuplicateRowDelegate& delegate, QWidget* parent = nullptr);

    DuplicateRows::Part focusPart() const;

  protected:
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

  private:
    void setFocusPart(DuplicateRows::Part part);
    // The parts Tab passes through in the current group, in order.
    QList<DuplicateRows::Part> parts() const;

    const Model& model_;
    DuplicateRows& rows_;
    DuplicateRowDelegate& delegate_;
};
