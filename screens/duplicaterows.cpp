/*
 * Shows groups of duplicate contact cards as a list whose rows carry two painted buttons, merge
 * and hide, usable by mouse, keyboard and assistive technology. The row model keeps its own copy
 * of the groups, which follow() brings up to date in steps the view can track. It also remembers
 * which part of which group has the focus; the list moves that focus and the delegate paints it.
 * One layout function gives the rectangles for painting, clicks and tool tips, so the three agree.
 * Clicks and keys meet in press(), which emits a signal and changes nothing itself.
 */
#include "screens/duplicaterows.h"

#include "core/lang.h"
#include "screens/duplicatesscreen.h"
#include "state/model.h"
#include "widgets/colors.h"
#include "widgets/symbols.h"
#include "widgets/theme.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

using Theme::TextStyle;

namespace {

constexpr int padding = 5; // above and below a row's items
constexpr int side = 12;   // left and right of them
constexpr int gap = 12;    // between the symbol, the lines and the buttons
constexpr int lineGap = 4; // between the lines
constexpr int buttonHeight = 28;
constexpr int iconSize = 16;
constexpr int lockSize = 15;

QFont titleFont()
{
    return Theme::font(TextStyle::body, QFont::Medium);
}

QFont captionFont()
{
    return Theme::font(TextStyle::caption);
}

// The fonts are the application's for its whole run: their heights are measured once, since a
// list of a thousand rows asks for every row's height on each layout.
int titleHeight()
{
    static const int height = QFontMetrics(titleFont()).height();
    return height;
}

int captionHeight()
{
    static const int height = QFontMetrics(captionFont()).height();
    return height;
}

QString elided(const QFont& font, const QString& text, int width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, width));
}

// Measures with the same font and width that elided() gets, so a tool tip offers the whole text
// just where the line on screen was shortened.
bool cut(const QFont& font, const QString& text, int width)
{
    return QFontMetrics(font).horizontalAdvance(text) > width;
}

QString mergeLabel()
{
    return L("Birleştir…", "Merge…");
}

QString hideLabel()
{
    return L("Çift değil, gizle", "Not duplicates, hide");
}

// The keyboard focus on a painted part: a ring in the accent colour, as the style's controls have.
void focusRing(QPainter* painter, const QRectF& box, qreal radius, const QWidget* widget)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Colors::of(NamedColor::accent, widget), 2));
    // A pen 2 wide runs 1 to either side of its path, so drawing 1 inside the box keeps the whole
    // ring within it.
    painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    painter->restore();
}

} // namespace

// ---- Rows ----------------------------------------------------------------------------------------

DuplicateRows::DuplicateRows(const Model& model, QObject* parent) : QAbstractListModel(parent), model_(model)
{
    // A copy, not a reference: the view must find the rows it was told about until follow()
    // announces the new ones.
    groups_ = model_.dupGroups();
}

int DuplicateRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(groups_.size());
}

QVariant DuplicateRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= groups_.size())
        return {};
    const DuplicateGroup& g = groups_[index.row()];
    switch (role) {
    case Qt::DisplayRole: return g.title();
    case Qt::AccessibleTextRole:
        // A screen reader has to hear which painted button has the focus, as these aren't widgets
        // with names of their own. The break leaves the inner switch alone, so the group part goes
        // on to the plain title.
        switch (focusPart(index.row())) {
        case Part::group: break;
        case Part::merge: return QString(g.title() + QStringLiteral(" — ") + mergeLabel());
        case Part::hide: return QString(g.title() + QStringLiteral(" — ") + hideLabel());
        }
        return g.title();
    case Qt::AccessibleDescriptionRole: {
        QStringList lines{DuplicatesScreen::caption(g)};
        for (const DupCard& card : g.cards)
            lines << DuplicatesScreen::cardLine(card);
        return lines.join(QLatin1Char('\n'));
    }
    case IdRole: return g.id;
    default: return {};
    }
}

// One protected key is enough to mark the whole group. The keys are read from the model at the
// time of the call, not from the copy. `row` must exist; it isn't checked here.
bool DuplicateRows::isProtected(int row) const
{
    return groups_[row].keys().intersects(model_.result().protectedKeys);
}

// Removes and then inserts runs of rows, so the view can keep its current row, which a full reset
// would lose. Groups are matched by id, which has to be unique in the list. The order of the steps
// counts: the sorting test and the insertion both assume that what is left in groups_ also occurs
// in the new list.
void DuplicateRows::follow()
{
    const QList<DuplicateGroup>& next = model_.dupGroups();
    QHash<QString, qsizetype> at;
    at.reserve(next.size());
    for (qsizetype i = 0; i < next.size(); ++i)
        at.insert(next[i].id, i);

    // The groups that went, run by run from the end.
    for (qsizetype i = groups_.size() - 1; i >= 0; --i) {
        if (at.contains(groups_[i].id))
            continue;
        // Widens the run while the neighbours are gone too. Working from the end keeps the indexes
        // still to be visited valid. From A B C D E to A E, i = 3 gives first = 1, and rows 1 to 3
        // go in one step.
        qsizetype first = i;
        while (first > 0 && !at.contains(groups_[first - 1].id))
            --first;
        beginRemoveRows({}, int(first), int(i));
        groups_.remove(first, i - first + 1);
        endRemoveRows();
        i = first;
    }
    // Those that stay keep their order, unless the groups were sorted anew (a title changed).
    for (qsizetype i = 1; i < groups_.size(); ++i)
        if (at.value(groups_[i - 1].id) > at.value(groups_[i].id)) {
            // The new positions of the groups that stay must rise; a fall means they changed
            // places, which insertions can't express. If A and B now stand at 2 and 0, the reset
            // takes over the whole list and nothing is left to insert.
            beginResetModel();
            groups_ = next;
            endResetModel();
            return;
        }
    // The groups that came, run by run.
    for (qsizetype k = 0; k < next.size(); ++k) {
        if (k < groups_.size() && groups_[k].id == next[k].id)
            continue;
        // Everything before k already matches. The run of new groups ends before the group that
        // now stands at k, or at the end of the list if none does. From A C to A X Y C, k = 1
        // gives end = 2, and rows 1 and 2 are announced together.
        qsizetype end = k;
        while (end + 1 < next.size() && (k >= groups_.size() || next[end + 1].id != groups_[k].id))
            ++end;
        beginInsertRows({}, int(k), int(end));
        // The gap is opened with empty groups and filled before endInsertRows(), since the view
        // may read the rows as soon as that is called.
        groups_.insert(k, end - k + 1, DuplicateGroup());
        for (qsizetype j = k; j <= end; ++j)
            groups_[j] = next[j];
        endInsertRows();
        k = end;
    }
    // The same groups may hold other cards now.
    groups_ = next;
    // The ids agree place by place by now, so the copy above needs no insert or remove signals;
    // reporting changed data is enough.
    redraw();
}

DuplicateRows::Part DuplicateRows::focusPart(int row) const
{
    // The focus is held by id, not by row, so it stays with its group when rows above come or go.
    // Other rows, and numbers out of range such as the -1 of an invalid index, answer Part::group.
    return row >= 0 && row < groups_.size() && groups_[row].id == focusId_ ? focusPart_ : Part::group;
}

void DuplicateRows::setFocusPart(int row, Part part)
{
    // A row out of range clears the id. The old group is reported even when it stays the same, as
    // its part may have changed: from A to B reports both, from merge to hide within A reports A
    // once.
    const QString before = std::exchange(focusId_, row >= 0 && row < groups_.size() ? groups_[row].id : QString());
    focusPart_ = part;
    changed(before);
    if (focusId_ != before)
        changed(focusId_);
}

// Looks the row up anew, because it may have moved since the id was stored; a group that has gone
// gives no signal.
void DuplicateRows::changed(const QString& id)
{
    for (qsizetype i = 0; i < groups_.size(); ++i)
        if (groups_[i].id == id)
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
}

void DuplicateRows::redraw()
{
    // Without rows the last index would be -1 and invalid, so an empty list sends nothing.
    if (!groups_.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(groups_.size()) - 1));
}

// ---- Delegate ------------------------------------------------------------------------------------

DuplicateRowDelegate::DuplicateRowDelegate(const Model& model, const DuplicateRows& rows, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), rows_(rows), mergeText_(mergeLabel()), hideText_(hideLabel())
{
}

// Adds up the heights that layout() hands out, so the two have to change together. With a title 20
// high, captions 15 high and 2 cards, the text takes 20 + 3 * (4 + 15) = 77 and the buttons 28 + 6
// + 15 + 4 = 53; the taller decides, and the row is 5 + 77 + 5 = 87.
int DuplicateRowDelegate::rowHeight(qsizetype cards)
{
    const int lines = titleHeight() + int(1 + cards) * (lineGap + captionHeight());
    const int buttons = buttonHeight + 6 + captionHeight() + 4;
    return padding + std::max(lines, buttons) + padding;
}

// Sets the buttons from the right edge and the symbol and text from the left; the text gets the
// room between. QRect::right() is the last pixel inside, hence the + 1 wherever an edge is needed.
DuplicateRowDelegate::Layout DuplicateRowDelegate::layout(const QRect& rowRect, int row) const
{
    const DuplicateGroup& g = rows_.group(row);
    const QRect r = rowRect.adjusted(side, padding, -side, -padding);
    Layout l;
    const int symbolHeight = QFontMetrics(Theme::font(TextStyle::title3)).height();
    l.symbol = QRect(r.left(), r.top() + 2, 28, symbolHeight);

    const int mergeWidth = QFontMetrics(Theme::font(TextStyle::body)).horizontalAdvance(mergeText_) + iconSize + 4 + 32;
    const int hideWidth = QFontMetrics(captionFont()).horizontalAdvance(hideText_) + 8;
    const int buttonsWidth = std::max(mergeWidth, hideWidth);
    l.merge = QRect(r.right() + 1 - mergeWidth, r.top(), mergeWidth, buttonHeight);
    l.hide = QRect(r.right() + 1 - hideWidth, l.merge.bottom() + 1 + 6, hideWidth, captionHeight() + 4);

    // At least 8 points of free room between the lines and the buttons.
    const int left = l.symbol.right() + 1 + gap;
    // For a row 600 wide starting at 0, with buttons 130 wide, this is 588 - 130 - 12 - 8 - 52 =
    // 386. In a very narrow row it stops at 0.
    const int width = std::max(0, r.right() + 1 - buttonsWidth - gap - 8 - left);
    int y = r.top();
    const bool locked = rows_.isProtected(row);
    // The lock follows the title, so its 15 and the 6 before it come off the title's room: 386
    // becomes 365.
    const int titleRoom = locked ? std::max(0, width - 6 - lockSize) : width;
    // The whole title's width rounded up: a box of its rounded width may be a fraction too narrow,
    // and the title would be cut for nothing.
    const int titleWidth =
        std::min(titleRoom, int(std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(g.title()))) + 1);
    l.title = QRect(left, y, titleWidth, titleHeight());
    // Otherwise the rectangle stays empty: paint() then draws no lock and no point hits it in
    // toolTipAt().
    if (locked)
        l.lock = QRect(l.title.right() + 1 + 6, y + (titleHeight() - lockSize) / 2, lockSize, lockSize);
    y += titleHeight() + lineGap;
    l.caption = QRect(left, y, width, captionHeight());
    for (qsizetype i = 0; i < g.cards.size(); ++i) {
        y += captionHeight() + lineGap;
        l.cards.append(QRect(left, y, width, captionHeight()));
    }
    return l;
}

QSize DuplicateRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The height doesn't depend on the row's width, since long lines are cut and not wrapped.
    return QSize(600, rowHeight(rows_.group(index.row()).cards.size()));
}

void DuplicateRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    const DuplicateGroup& g = rows_.group(row);
    const QWidget* w = option.widget;
    const Layout l = layout(option.rect, row);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // An inset list: rounded at its ends, every other row a shade darker.
    QPainterPath shape;
    const int last = rows_.rowCount() - 1;
    const QRectF box(option.rect);
    constexpr qreal radius = 10;
    // An end that isn't the list's own is pushed 10 beyond the row, where the clip cuts off its
    // round corners. Of three rows the first is rounded at the top, the second not at all and the
    // third at the bottom; a lone row is rounded at both ends.
    shape.addRoundedRect(box.adjusted(0, row == 0 ? 0 : -radius, 0, row == last ? 0 : radius), radius, radius);
    painter->setClipRect(option.rect);
    painter->fillPath(shape, Colors::tinted(NamedColor::quaternaryFill, 0.5, w));
    if (row % 2 == 1)
        painter->fillPath(shape, Colors::tinted(NamedColor::quaternaryFill, 0.5, w));
    painter->setClipping(false);

    const bool sameName = g.reason == DuplicateGroup::Reason::sameName;
    painter->setFont(Symbols::font(l.symbol.height()));
    painter->setPen(Colors::of(sameName ? NamedColor::blue : NamedColor::orange, w));
    painter->drawText(l.symbol, Qt::AlignHCenter | Qt::AlignTop,
                      Symbols::glyph(sameName ? Symbol::person2Fill : Symbol::phoneBadgeCheckmark));

    painter->setFont(titleFont());
    painter->setPen(option.palette.color(QPalette::WindowText));
    painter->drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter, elided(titleFont(), g.title(), l.title.width()));
    if (!l.lock.isEmpty()) {
        painter->setFont(Symbols::font(lockSize));
        painter->setPen(Colors::of(NamedColor::green, w));
        painter->drawText(l.lock, Qt::AlignCenter, Symbols::glyph(Symbol::lockShieldFill));
    }
    painter->setFont(captionFont());
    painter->setPen(Colors::of(NamedColor::secondary, w));
    const QString captionText = DuplicatesScreen::caption(g);
    painter->drawText(l.caption, Qt::AlignLeft | Qt::AlignVCenter,
                      elided(captionFont(), captionText, l.caption.width()));
    for (qsizetype i = 0; i < g.cards.size(); ++i)
        painter->drawText(l.cards[i], Qt::AlignLeft | Qt::AlignVCenter,
                          elided(captionFont(), DuplicatesScreen::cardLine(g.cards[i]), l.cards[i].width()));

    // The Merge button, drawn by the style as a real one would be.
    QStyleOptionButton button;
    button.rect = l.merge;
    button.text = mergeText_;
    button.palette = option.palette;
    button.fontMetrics = QFontMetrics(Theme::font(TextStyle::body));
    const bool enabled = !model_.loading();
    button.icon = Symbols::icon(Symbol::arrowTriangleMerge, Colors::of(NamedColor::accent, w), iconSize);
    button.iconSize = QSize(iconSize, iconSize);
    button.state = QStyle::State_Raised;
    if (enabled)
        button.state |= QStyle::State_Enabled;
    const auto* view = qobject_cast<const QAbstractItemView*>(w);
    // The option tells that the mouse is over the row, not where in it, so the cursor is mapped
    // into the viewport, whose coordinates the rectangles use. Without an item view, (-1, -1)
    // stands in for a position.
    const QPoint cursor = view ? view->viewport()->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
    if (enabled && l.merge.contains(cursor) && (option.state & QStyle::State_MouseOver))
        button.state |= QStyle::State_MouseOver;
    if (!enabled)
        button.palette.setCurrentColorGroup(QPalette::Disabled);
    // The same font as in `fontMetrics` above and in layout()'s width for this button, so the
    // label fits its box.
    painter->setFont(Theme::font(TextStyle::body));
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, w);

    painter->setFont(captionFont());
    painter->setPen(Colors::of(NamedColor::accent, w));
    painter->drawText(l.hide, Qt::AlignRight | Qt::AlignVCenter, hideText_);

    if (option.state & QStyle::State_HasFocus) {
        switch (rows_.focusPart(row)) {
        case DuplicateRows::Part::group: focusRing(painter, box, radius, w); break;
        case DuplicateRows::Part::merge: focusRing(painter, QRectF(l.merge).adjusted(-2, -2, 2, 2), 6, w); break;
        case DuplicateRows::Part::hide: focusRing(painter, QRectF(l.hide).adjusted(-3, -1, 3, 1), 4, w); break;
        }
    }
    painter->restore();
}

// Both clicks and keys come through here, so the loading rule is kept in one place. Hiding stays
// possible during a load, and Part::group does nothing.
void DuplicateRowDelegate::press(int row, DuplicateRows::Part part)
{
    if (part == DuplicateRows::Part::merge && !model_.loading())
        Q_EMIT mergeClicked(row);
    else if (part == DuplicateRows::Part::hide)
        Q_EMIT hideClicked(row);
}

bool DuplicateRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease &&
        event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const Layout l = layout(option.rect, index.row());
    const QPoint at = mouse->position().toPoint();
    const bool onMerge = l.merge.contains(at);
    const bool onHide = l.hide.contains(at);
    if (!onMerge && !onHide)
        return false;
    // A press on a button is the button's; the click counts on release, as a button's does.
    if (event->type() == QEvent::MouseButtonRelease)
        press(index.row(), onMerge ? DuplicateRows::Part::merge : DuplicateRows::Part::hide);
    // A press or double click on a button is consumed as well, though it triggers nothing.
    return true;
}

// The parts are tried in turn and the first answer counts; an empty string means no tip.
QString DuplicateRowDelegate::toolTipAt(const QRect& rowRect, const QPoint& pos, int row) const
{
    const Layout l = layout(rowRect, row);
    const DuplicateGroup& g = rows_.group(row);
    if (l.lock.contains(pos))
        return L("Bu grupta korunan bir numara var", "This group has a protected number");
    if (l.hide.contains(pos))
        return L("Bu kartlar ayrı kişilerse grubu listeden kaldırır; rehberde hiçbir şey değişmez",
                 "Removes the group from this list if the cards are different people; nothing changes in Contacts");
    // A line cut short shows its whole text.
    if (l.title.contains(pos) && cut(titleFont(), g.title(), l.title.width()))
        return g.title();
    const QString captionText = DuplicatesScreen::caption(g);
    if (l.caption.contains(pos) && cut(captionFont(), captionText, l.caption.width()))
        return captionText;
    for (qsizetype i = 0; i < l.cards.size(); ++i)
        if (l.cards[i].contains(pos)) {
            const QString line = DuplicatesScreen::cardLine(g.cards[i]);
            return cut(captionFont(), line, l.cards[i].width()) ? line : QString();
        }
    return {};
}

bool DuplicateRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = toolTipAt(option.rect, event->pos(), index.row());
    // The tip of the part the mouse has left may still be showing.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

// ---- List ----------------------------------------------------------------------------------------

DuplicateList::DuplicateList(const Model& model, DuplicateRows& rows, DuplicateRowDelegate& delegate, QWidget* parent)
    : QListView(parent), model_(model), rows_(rows), delegate_(delegate)
{
    setAccessibleName(L("Çift kayıt grupları", "Duplicate groups"));
    setModel(&rows_);
    setItemDelegate(&delegate_);
    // A Merge button that a load disables gives up the focus to its group.
    connect(&model_, &Model::loadingChanged, this, [this] {
        // parts() leaves merge out during a load, so a focus left there would have no place in the
        // Tab order.
        if (model_.loading() && focusPart() == DuplicateRows::Part::merge)
            setFocusPart(DuplicateRows::Part::group);
        viewport()->update();
    });
}

DuplicateRows::Part DuplicateList::focusPart() const
{
    return rows_.focusPart(currentIndex().row());
}

void DuplicateList::setFocusPart(DuplicateRows::Part part)
{
    const DuplicateRows::Part before = focusPart();
    rows_.setFocusPart(currentIndex().row(), part);
    // The focus moved within the row: assistive technology reads the row's new name.
    if (part != before && hasFocus() && currentIndex().isValid() && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(currentIndex().row());
        QAccessible::updateAccessibility(&event);
    }
}

// The order in which Tab passes through a row. During a load it goes from the group straight to
// hide.
QList<DuplicateRows::Part> DuplicateList::parts() const
{
    QList<DuplicateRows::Part> out{DuplicateRows::Part::group};
    if (!model_.loading())
        out << DuplicateRows::Part::merge;
    out << DuplicateRows::Part::hide;
    return out;
}

bool DuplicateList::focusNextPrevChild(bool next)
{
    if (hasFocus() && currentIndex().isValid()) {
        const QList<DuplicateRows::Part> order = parts();
        // Tab on merge gives 1 + 1 = 2, which is hide. Tab on hide gives 3 and Shift+Tab on the
        // group gives -1; both lie outside the list, so the focus moves on out of the widget
        // below.
        const qsizetype at = order.indexOf(focusPart()) + (next ? 1 : -1);
        if (at >= 0 && at < order.size()) {
            setFocusPart(order[at]);
            scrollTo(currentIndex());
            return true;
        }
    }
    // Past the group's last part, or before the group: on out of the list.
    setFocusPart(DuplicateRows::Part::group);
    return QListView::focusNextPrevChild(next);
}

void DuplicateList::focusInEvent(QFocusEvent* event)
{
    // The base goes first: it may pick a current row, which resets the part through
    // currentChanged(), and the choice below has to come after that.
    QListView::focusInEvent(event);
    // Coming back with Shift+Tab lands on the group's last part, as it would on a row of buttons;
    // coming back from a sheet or another window keeps the part that had the focus.
    if (event->reason() == Qt::BacktabFocusReason)
        setFocusPart(DuplicateRows::Part::hide);
    else if (event->reason() == Qt::TabFocusReason)
        setFocusPart(DuplicateRows::Part::group);
}

void DuplicateList::keyPressEvent(QKeyEvent* event)
{
    const bool press = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // A bare Return or Space presses the focused button. On the group itself, or without a current
    // row, the key is left to the list's own handling.
    if (press && event->modifiers() == Qt::NoModifier && focusPart() != DuplicateRows::Part::group &&
        currentIndex().isValid()) {
        delegate_.press(currentIndex().row(), focusPart());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void DuplicateList::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The base reports the new row to assistive technology, so the part is then set on rows_
    // directly; going through setFocusPart() could announce the focus twice. An invalid `current`
    // has row -1, which clears the focused group.
    QListView::currentChanged(current, previous);
    // Another group has the focus: the group itself, not its buttons.
    rows_.setFocusPart(current.row(), DuplicateRows::Part::group);
}
