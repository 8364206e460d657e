#pragma once

#include "engine/records/people.h"
#include "state/peopleindex.h"

#include <QList>
#include <QStyledItemDelegate>

class Model;
class PeopleRows;

// Paints one row of the people list: the select check, the initials badge, the name with the
// cleanup and protected marks, the subtitle, one chip per active channel (how long ago the last
// contact on it was) and, at the right, how long ago the last contact of all was or when the
// person was added to Contacts. Every row is one height; no widget per row.
class PersonRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int rowHeight = 50;
    // The least width of a chip's column, the room after the chip included; a column is as wide
    // as the widest text a chip can show in the interface language needs.
    static constexpr int chipColumnWidth = 66;
    static constexpr int rightWidth = 106;
    // The size of the select check's symbol; the list's "select all" shows the same.
    static constexpr int checkSize = 20;

    PersonRowDelegate(const Model& model, const PeopleRows& rows, QObject* parent = nullptr);

    void setChannels(QList<Channel> channels) { channels_ = std::move(channels); }
    const QList<Channel>& channels() const { return channels_; }
    void setShowAdded(bool on) { showAdded_ = on; }
    bool showAdded() const { return showAdded_; }

    // The select check of a row drawn in `rowRect`; a click there toggles the row alone.
    static QRect checkRect(const QRect& rowRect);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The opacity of the accent behind a selected row.
    static double selectedTint(const QWidget* on);
    // Where the cleanup and protected marks of a row stand (empty when not shown), for tests.
    QRect cleanupMarkRect(const QRect& rowRect, int row) const;
    QRect protectedMarkRect(const QRect& rowRect, int row) const;

    // A chip as drawn: its pill, the box its text is drawn in, and the text.
    struct Chip {
        QRect pill;
        QRect textBox;
        QString text;
    };
    // The chips of a row, one per channel in the order shown; an empty one where the person has no
    // dated contact on the channel.
    QList<Chip> chips(const QRect& rowRect, int row) const;

    // The tooltip at a point of a row, empty where there is none (for tests and helpEvent).
    QString toolTipAt(const QRect& rowRect, const QPoint& pos, int row, bool selected) const;

  private:
    struct Layout;
    // The name as drawn (elided before its marks) and the marks after it.
    struct NameLine {
        QString name;
        QRect box;
        QRect cleanupMark;
        QRect protectedMark;
    };
    Layout layout(const QRect& rowRect) const;
    static NameLine nameLine(const Layout& l, const Person& person, const PeopleIndex::Facts& facts);
    Chip chip(const Layout& l, qsizetype channel, const Person& person, Date now) const;

    const Model& model_;
    const PeopleRows& rows_;
    QList<Channel> channels_{Channel::call};
    bool showAdded_ = false;
};
