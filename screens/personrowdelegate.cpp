/*
 * Draws a row of the people list straight from the model and answers where its parts lie. layout()
 * cuts the row's rectangle into check, badge, text, chip and right-hand boxes; nameLine() and
 * chip() then fit the person's texts into them. Painting, tooltips and the mark queries start from
 * these same steps, so a change of geometry belongs there and not in paint() alone. A view row
 * gives its person through rows_, while its facts are looked up by what rows_.position() makes of
 * that row. The channels and the added switch decide the columns and are only read here.
 */
#include "screens/personrowdelegate.h"

#include "core/lang.h"
#include "state/datetexts.h"
#include "state/model.h"
#include "state/peoplerows.h"
#include "state/personrow.h"
#include "widgets/avatar.h"
#include "widgets/symbols.h"
#include "widgets/theme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

using Theme::TextStyle;

namespace {

// The visible part of a row: 8 px in at the sides and 1 px at top and bottom, which leaves 2 px
// between the backgrounds of neighbouring rows.
QRect inner(const QRect& rowRect)
{
    return rowRect.adjusted(8, 1, -8, -1);
}

// Draws text in a width, shrinking its font to 80 % before eliding it.
void drawFitted(QPainter& p, const QRect& box, QFont font, const QString& text, int flags)
{
    QFontMetrics fm(font);
    const int full = font.pixelSize();
    // The limit is a whole number of pixels: a 12 px font stops at 48 / 5 = 9. A font sized in
    // points reports -1 here, so the loop is skipped and the text is only elided.
    while (fm.horizontalAdvance(text) > box.width() && font.pixelSize() > full * 4 / 5) {
        font.setPixelSize(font.pixelSize() - 1);
        fm = QFontMetrics(font);
    }
    p.setFont(font);
    p.drawText(box, flags, fm.elidedText(text, Qt::ElideRight, box.width()));
}

// A chip: the symbol's room before the text (6 + 11 + 4) and the room after it.
constexpr int chipLead = 21;
constexpr int chipTrail = 6;
// The room between one chip's column and the next one's.
constexpr int chipGap = 4;

// The width of a chip's column: room for the widest text a chip shows in the interface language
// and font. Measured once per language and font, not per row.
int chipColumn(const QFont& font)
{
    // One entry is kept, so another font or language replaces it and going back measures again.
    // The statics are unguarded: call this from the GUI thread only.
    static QString measuredFor;
    static int width = 0;
    const QString key = font.key() + (Lang::isTR() ? QStringLiteral("|tr") : QStringLiteral("|en"));
    if (key != measuredFor) {
        const QFontMetrics fm(font);
        int widest = 0;
        for (const QString& text : DateTexts::shortTexts())
            widest = std::max(widest, fm.horizontalAdvance(text));
        // A widest text of 40 px gives 21 + 40 + 6 + 4 = 71; one of 30 px would give 61, so the
        // least width of 66 holds.
        width = std::max(PersonRowDelegate::chipColumnWidth, chipLead + widest + chipTrail + chipGap);
        measuredFor = key;
    }
    return width;
}

} // namespace

// The boxes of one row, in the coordinates of the rectangle given to layout(). `chips` runs
// parallel to channels_, so one index serves both. `text` has the row's full inner height; the
// name stands above its centre and the subtitle below.
struct PersonRowDelegate::Layout {
    QRect check;
    QRect avatar;
    QRect text;
    QRect right;
    QList<QRect> chips; // one slot per channel
};

PersonRowDelegate::NameLine PersonRowDelegate::nameLine(const Layout& l, const Person& person,
                                                        const PeopleIndex::Facts& facts)
{
    const bool marked = facts.is(PeopleIndex::onCleanup);
    const bool prot = facts.is(PeopleIndex::isProtected);
    // Each mark takes 16 px and a gap of 4. Their room comes off the name before it is elided, so
    // a long name cannot push them out: in 200 px with both marks the name gets 160, and if it
    // fills that, the marks start at 166 and 186.
    const int marks = (marked ? 20 : 0) + (prot ? 20 : 0);
    const QFontMetrics nfm(Theme::font(TextStyle::body, QFont::Medium));
    NameLine n;
    n.name = nfm.elidedText(person.displayName(), Qt::ElideRight, std::max(0, l.text.width() - marks));
    n.box = QRect(l.text.left(), l.text.center().y() - nfm.height() - 1, l.text.width(), nfm.height());
    int x = l.text.left() + nfm.horizontalAdvance(n.name) + 6;
    if (marked) {
        n.cleanupMark = QRect(x, n.box.top(), 16, n.box.height());
        x += 20;
    }
    // x has moved on only if the cleanup mark is there; alone, the protected mark stands right
    // after the name. A mark that is not shown keeps its null rectangle, which paint() and
    // toolTipAt() rely on.
    if (prot)
        n.protectedMark = QRect(x, n.box.top(), 16, n.box.height());
    return n;
}

double PersonRowDelegate::selectedTint(const QWidget* on)
{
    return Colors::isDark(on) ? 0.22 : 0.12;
}

// Both are kept as references, so the model and the rows must outlive the delegate.
PersonRowDelegate::PersonRowDelegate(const Model& model, const PeopleRows& rows, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), rows_(rows)
{
}

// layout() takes its check box from here, so the drawn symbol and the area for clicks stay one and
// the same.
QRect PersonRowDelegate::checkRect(const QRect& rowRect)
{
    const QRect r = inner(rowRect);
    return QRect(r.left() + 8, r.center().y() - 12, 24, 24);
}

// Works inwards from both ends and leaves the rest to the text. For a 600 px row at x = 0 with one
// 66 px column: check at 16, avatar at 48, text from 92; right column at 473, chip at 399, so the
// text ends at 391 and is 299 wide.
PersonRowDelegate::Layout PersonRowDelegate::layout(const QRect& rowRect) const
{
    const QRect r = inner(rowRect);
    Layout l;
    l.check = checkRect(rowRect);
    // QRect::right() is the last pixel inside the box, so adding 9 leaves a gap of 8.
    l.avatar = QRect(l.check.right() + 9, r.center().y() - 17, 34, 34);
    l.right = QRect(r.right() - 12 - rightWidth, r.top(), rightWidth, r.height());
    const int column = chipColumn(Theme::font(TextStyle::caption));
    int x = l.right.left() - 8 - int(channels_.size()) * column;
    for (qsizetype i = 0; i < channels_.size(); ++i, x += column)
        l.chips.append(QRect(x, r.center().y() - 10, column - chipGap, 20));
    const int textLeft = l.avatar.right() + 11;
    const int textRight = (channels_.isEmpty() ? l.right.left() : l.chips.first().left()) - 8;
    // In a very narrow row the fixed columns use up the width; the text then gets 0 and not a
    // negative width.
    l.text = QRect(textLeft, r.top(), std::max(0, textRight - textLeft), r.height());
    return l;
}

QSize PersonRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The height is what counts: layout() works from the rectangle the view hands over, not from
    // this width.
    return QSize(600, rowHeight);
}

void PersonRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QPainter& p = *painter;
    const QWidget* on = option.widget;
    const int row = index.row();
    const Person& person = rows_.person(row);
    const PeopleIndex::Facts& facts = model_.peopleIndex().facts(rows_.position(row));
    const bool selected = option.state & QStyle::State_Selected;
    const Date now = model_.now();
    const Layout l = layout(option.rect);

    // The painter is shared with the view and the other rows, so the hints, pens, brushes and
    // fonts set below are undone by the restore() at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Inset rows with alternating backgrounds; the selection is a tint light enough that every
    // text colour of the row (the chips' too) still reads at 4.5:1 on it.
    const QRect bg = inner(option.rect);
    QColor fill = Qt::transparent;
    if (selected)
        fill = Colors::tinted(NamedColor::accent, selectedTint(on), on);
    else if (row % 2 == 1)
        fill = Colors::tinted(NamedColor::quaternaryFill, 0.45, on);
    if (fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(bg), 7, 7);
    }
    // The row the arrow keys and Space act on, while the list has the keyboard.
    if (option.state & QStyle::State_HasFocus) {
        // The 2 px stroke runs centred on its path; the inset of 1 keeps it within the background,
        // and the radius drops from 7 to 6 to follow the corner.
        p.setPen(QPen(Colors::of(NamedColor::accent, on), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(bg).adjusted(1, 1, -1, -1), 6, 6);
    }

    // Select check.
    QColor checkColor = selected ? Colors::of(NamedColor::accent, on) : Colors::of(NamedColor::secondary, on);
    // Scales the alpha the colour already has, so a translucent theme colour stays in proportion.
    if (!selected)
        checkColor.setAlphaF(checkColor.alphaF() * 0.6);
    p.setPen(checkColor);
    p.setFont(Symbols::font(checkSize));
    p.drawText(l.check, Qt::AlignCenter, Symbols::glyph(selected ? Symbol::checkmarkCircleFill : Symbol::circle));

    Avatar::paint(p, QRectF(l.avatar), person.name, person.inContacts, on);

    // Name with its marks, subtitle below.
    const NameLine n = nameLine(l, person, facts);
    p.setFont(Theme::font(TextStyle::body, QFont::Medium));
    p.setPen(Colors::of(NamedColor::primary, on));
    p.drawText(n.box, Qt::AlignLeft | Qt::AlignVCenter, n.name);
    p.setFont(Symbols::font(14));
    if (!n.cleanupMark.isNull()) {
        p.setPen(Colors::of(NamedColor::red, on));
        p.drawText(n.cleanupMark, Qt::AlignCenter, Symbols::glyph(Symbol::trashCircleFill));
    }
    if (!n.protectedMark.isNull()) {
        p.setPen(Colors::of(NamedColor::green, on));
        p.drawText(n.protectedMark, Qt::AlignCenter, Symbols::glyph(Symbol::lockShieldFill));
    }
    const QFont subFont = Theme::font(TextStyle::caption);
    const QFontMetrics sfm(subFont);
    p.setFont(subFont);
    p.setPen(Colors::of(NamedColor::secondary, on));
    p.drawText(QRect(l.text.left(), l.text.center().y() + 2, l.text.width(), sfm.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               sfm.elidedText(PersonRow::subtitle(person), Qt::ElideRight, l.text.width()));

    // Channel chips.
    const QFont chipFont = Theme::font(TextStyle::caption);
    for (qsizetype i = 0; i < channels_.size(); ++i) {
        const Chip c = chip(l, i, person, now);
        // Skipped, not closed up: the slot stays blank, so a channel's chips line up down the
        // list.
        if (c.text.isEmpty())
            continue;
        const QColor tone = Colors::of(Colors::channel(channels_[i]), on);
        QColor back = tone;
        back.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawRoundedRect(QRectF(c.pill), c.pill.height() / 2.0, c.pill.height() / 2.0);
        p.setPen(tone);
        p.setFont(Symbols::font(11));
        // 6 px before the symbol and 11 for it, the first two parts of chipLead; change them
        // together, or the text box in chip() no longer fits.
        p.drawText(QRect(c.pill.left() + 6, c.pill.top(), 11, c.pill.height()), Qt::AlignCenter,
                   Symbols::glyph(channels_[i].icon()));
        drawFitted(p, c.textBox, chipFont, c.text, Qt::AlignLeft | Qt::AlignVCenter);
    }

    // Right column.
    if (showAdded_) {
        const QFont top = Theme::font(TextStyle::callout);
        QFont under = Theme::font(TextStyle::caption);
        under.setPixelSize(10);
        // The two lines and the 1 px between them are centred as one block.
        const int h = QFontMetrics(top).height() + 1 + QFontMetrics(under).height();
        const int y = l.right.center().y() - h / 2;
        p.setPen(Colors::of(NamedColor::primary, on));
        drawFitted(p, QRect(l.right.left(), y, l.right.width(), QFontMetrics(top).height()), top,
                   PersonRow::addedText(person), Qt::AlignRight | Qt::AlignVCenter);
        p.setPen(Colors::of(NamedColor::tertiary, on));
        p.setFont(under);
        p.drawText(
            QRect(l.right.left(), y + QFontMetrics(top).height() + 1, l.right.width(), QFontMetrics(under).height()),
            Qt::AlignRight | Qt::AlignVCenter, L("eklenme", "added"));
    } else {
        // facts.last is read only behind its flag; without it, the colour and the text both get an
        // empty date.
        const std::optional<Date> last =
            facts.is(PeopleIndex::hasLast) ? std::optional<Date>(facts.last) : std::nullopt;
        p.setPen(Colors::of(Colors::recency(last, now), on));
        drawFitted(p, l.right, Theme::font(TextStyle::callout), DateTexts::longText(last, now),
                   Qt::AlignRight | Qt::AlignVCenter);
    }
    p.restore();
}

PersonRowDelegate::Chip PersonRowDelegate::chip(const Layout& l, qsizetype channel, const Person& person,
                                                Date now) const
{
    const ChannelStat* stat = person.stat(channels_[channel]);
    if (!stat || !stat->last)
        return {};
    Chip c;
    c.text = DateTexts::shortText(*stat->last, now);
    // As wide as its text needs, never past its column: an age beyond the texts the column was
    // measured on is drawn smaller or cut instead of running into the next chip.
    const int textWidth = QFontMetrics(Theme::font(TextStyle::caption)).horizontalAdvance(c.text);
    c.pill = l.chips[channel];
    // In a 62 px slot, a 30 px text gives a pill of 57 and a text box of 31, the extra pixel being
    // slack. A 50 px text would need 77, so the pill stops at 62 and drawFitted() has 36 px to fit
    // it in.
    c.pill.setWidth(std::min(chipLead + textWidth + chipTrail, l.chips[channel].width()));
    c.textBox =
        QRect(c.pill.left() + chipLead, c.pill.top(), c.pill.width() - chipLead - chipTrail + 1, c.pill.height());
    return c;
}

QList<PersonRowDelegate::Chip> PersonRowDelegate::chips(const QRect& rowRect, int row) const
{
    const Layout l = layout(rowRect);
    QList<Chip> out;
    for (qsizetype i = 0; i < channels_.size(); ++i)
        out.append(chip(l, i, rows_.person(row), model_.now()));
    return out;
}

QString PersonRowDelegate::toolTipAt(const QRect& rowRect, const QPoint& pos, int row, bool selected) const
{
    const Layout l = layout(rowRect);
    const Person& person = rows_.person(row);
    if (l.check.contains(pos))
        return selected ? L("Seçimden çıkar", "Deselect") : L("Seç", "Select");
    // The whole slot answers, also the part beside a short pill. A slot without a dated contact
    // returns an empty text.
    for (qsizetype i = 0; i < channels_.size(); ++i)
        if (l.chips[i].contains(pos)) {
            const ChannelStat* stat = person.stat(channels_[i]);
            return stat && stat->last ? PersonRow::chipHelp(channels_[i], *stat) : QString();
        }
    if (l.right.contains(pos))
        return showAdded_ ? PersonRow::addedHelp(person) : QString();
    // The marks' tooltips only over the marks themselves, not over the name beside them.
    const NameLine n = nameLine(l, person, model_.peopleIndex().facts(rows_.position(row)));
    // A null rectangle contains no point, so a mark that is not shown needs no check of its own.
    if (n.cleanupMark.contains(pos))
        return L("Temizlik listesinde", "On the cleanup list");
    if (n.protectedMark.contains(pos))
        return L("Korunuyor: bu uygulama bu kişiyi silmez", "Protected: this app won't delete this contact");
    return {};
}

bool PersonRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (!event || !view || !index.isValid() || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Asked of the selection model because the option a view passes with a help event does not
    // tell whether the row is selected. Without a model the row counts as not selected.
    const bool selected = view->selectionModel() && view->selectionModel()->isSelected(index);
    const QString tip = toolTipAt(option.rect, event->pos(), index.row(), selected);
    // Hides the tip of the part the pointer was over before, which could otherwise stay up.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

QRect PersonRowDelegate::cleanupMarkRect(const QRect& rowRect, int row) const
{
    // Goes through nameLine() because the mark's place depends on how wide the elided name is.
    return nameLine(layout(rowRect), rows_.person(row), model_.peopleIndex().facts(rows_.position(row))).cleanupMark;
}

QRect PersonRowDelegate::protectedMarkRect(const QRect& rowRect, int row) const
{
    return nameLine(layout(rowRect), rows_.person(row), model_.peopleIndex().facts(rows_.position(row))).protectedMark;
}
