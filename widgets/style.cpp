/*
 * Draws widgets through Fusion and changes chosen details, either by painting over Fusion's
 * result, by replacing it, or by handing Fusion an altered copy of the option. A dynamic property
 * set on the button links setProminent to the drawing methods, which ask isProminent.
 * sizeFromContents and the label branch of drawControl share iconRoom: the first widens the button
 * by what the second adds to the symbol, so the two must change together. What an override does
 * not treat goes to QProxyStyle unchanged.
 */
#include "widgets/style.h"

#include "widgets/colors.h"

#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

const char* const prominentProperty = "korvaloProminent";
// What a button's symbol needs beside the room Fusion gives it to stand 6 pixels from the text.
constexpr int iconRoom = 4;

// Takes null, which qstyleoption_cast returns for an option of another type, so callers pass the
// cast's result straight in.
bool iconAndText(const QStyleOptionButton* button)
{
    return button && !button->icon.isNull() && !button->text.isEmpty();
}

} // namespace

// The proxy style takes ownership of the Fusion instance.
Style::Style() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void Style::setProminent(QPushButton* button)
{
    button->setProperty(prominentProperty, true);
    // Qt does not repaint a widget for a dynamic property, so the new look has to be asked for.
    button->update();
}

bool Style::isProminent(const QWidget* widget)
{
    // A widget that was never marked yields an invalid QVariant, which reads as false.
    return widget && widget->property(prominentProperty).toBool();
}

void Style::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                          const QWidget* widget) const
{
    if (element == PE_PanelButtonCommand && isProminent(widget)) {
        const bool enabled = option->state & State_Enabled;
        // Read from the Active group whatever the button's state, so a disabled button keeps its
        // own tone instead of the disabled group's colour.
        const QColor tone = Colors::underWhiteText(option->palette.color(QPalette::Active, QPalette::Button));
        // The states are tried in order of weight: disabled first, then pressed before hovered,
        // since a pressed button usually lies under the mouse too. darker(120) divides the
        // brightness by 1.2, so 240 becomes 200.
        QColor fill = tone;
        if (!enabled)
            fill.setAlphaF(0.10);
        else if (option->state & State_Sunken)
            fill = fill.darker(120);
        else if (option->state & State_MouseOver)
            fill = fill.darker(108);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(enabled ? QPen(Qt::NoPen) : QPen(tone, 1));
        painter->setBrush(fill);
        // Half a pixel inwards, so that a 1-pixel pen covers whole pixels: an edge at 0 moves to
        // 0.5 and its line fills 0 to 1 without a blur.
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->drawRoundedRect(box, 6, 6);
        if (option->state & State_HasFocus) {
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(option->palette.color(QPalette::ButtonText), 1.5));
            // The ring lies 2 pixels inside the fill, and its radius is smaller by the same 2 (6
            // to 4), which keeps the two corners concentric.
            painter->drawRoundedRect(box.adjusted(2, 2, -2, -2), 4, 4);
        }
        painter->restore();
        return;
    }
    // Fusion paints first because the light edge below goes on top of its own.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // A window lightness of 128 or more counts as the light appearance, where Fusion's edge is
    // left alone.
    if ((element != PE_IndicatorCheckBox && element != PE_FrameLineEdit) ||
        option->palette.color(QPalette::Window).lightness() >= 128)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(255, 255, 255, 72), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter->restore();
}

void Style::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                               const QWidget* widget) const
{
    // The whole bar comes from Fusion, and only the handle is then painted over.
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // With minimum equal to maximum there is nothing to scroll, so the handle stays as Fusion drew
    // it, as it does on a disabled bar.
    if (control != CC_ScrollBar || !bar || bar->minimum == bar->maximum || !(option->state & State_Enabled) ||
        option->palette.color(QPalette::Window).lightness() < 128)
        return;
    const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
    if (handle.isEmpty())
        return;
    // Greys of the light palette's Mid and Dark family: visible on the track, never loud.
    const bool pressed = (option->state & State_Sunken) && (option->activeSubControls & SC_ScrollBarSlider);
    // State_MouseOver holds for the bar as a whole; activeSubControls tells whether the mouse is
    // on the handle or on the track.
    const bool hovered = (option->state & State_MouseOver) && (option->activeSubControls & SC_ScrollBarSlider);
    const QColor fill = pressed   ? QColor(0x9A, 0x9A, 0x9F)
                        : hovered ? QColor(0xAE, 0xAE, 0xB3)
                                  : QColor(0xC2, 0xC2, 0xC6);
    painter->save();
    painter->setPen(QPen(fill.darker(115), 1));
    painter->setBrush(fill);
    painter->drawRect(QRectF(handle).adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}

void Style::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                        const QWidget* widget) const
{
    if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        element == CE_MenuItem && item && item->checkType != QStyleOptionMenuItem::NotCheckable &&
        qobject_cast<const QMenu*>(widget)) {
        // The entry as Fusion draws it without its box or dot, in the room kept for them.
        QStyleOptionMenuItem plain = *item;
        // Only these two fields differ from the caller's option, so text, shortcut and selection
        // are drawn as usual.
        plain.checkType = QStyleOptionMenuItem::NotCheckable;
        plain.checked = false;
        QProxyStyle::drawControl(element, &plain, painter, widget);
        if (!item->checked)
            return;
        // A 14-pixel square, 7 pixels from the leading edge and centred in height. visualRect
        // mirrors it for right to left: in an entry 200 wide it starts at 7, or at 179 when
        // mirrored.
        const QRect column =
            visualRect(item->direction, item->rect, QRect(item->rect.left() + 7, item->rect.center().y() - 7, 14, 14));
        const bool selected = (item->state & State_Selected) && (item->state & State_Enabled);
        const QPalette::ColorGroup group = (item->state & State_Enabled) ? QPalette::Active : QPalette::Disabled;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(item->palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text), 2,
                             Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The inset leaves room for the round pen ends. A square at (7, 6) gives the points (9,
        // 13.5), (12.8, 18) and (19, 9).
        const QRectF r = QRectF(column).adjusted(2, 2, -2, -2);
        painter->drawPolyline(QPolygonF{QPointF(r.left(), r.center().y() + 0.5),
                                        QPointF(r.left() + r.width() * 0.38, r.bottom()),
                                        QPointF(r.right(), r.top() + 1)});
        painter->restore();
        return;
    }
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element == CE_PushButton && button && (button->features & QStyleOptionButton::Flat) &&
        (option->state & State_HasFocus) && (option->state & State_Enabled)) {
        // The base style draws the button's label through the proxy, so this call comes back into
        // this method with CE_PushButtonLabel. The ring is painted after it, on top.
        QProxyStyle::drawControl(element, option, painter, widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(option->palette.color(QPalette::Active, QPalette::Highlight), 2));
        painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 5, 5);
        painter->restore();
        return;
    }
    const bool enabled = option->state & State_Enabled;
    const bool tint = isProminent(widget) && !enabled;
    // Fusion draws the label itself unless there is a symbol that needs a new tint or a gap to a
    // text. A symbol without text therefore gets here only on a disabled prominent button.
    if (element != CE_PushButtonLabel || !button || button->icon.isNull() || (!tint && !iconAndText(button)))
        return QProxyStyle::drawControl(element, option, painter, widget);
    // The symbol as Fusion would take it, then drawn our way: a prominent button's disabled symbol
    // in the disabled text colour, not the style's washed-out copy of a white one, and room after
    // the symbol (before it, right to left) so that the text stands clear of it.
    QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
    if (enabled && (option->state & State_HasFocus))
        mode = QIcon::Active;
    const QIcon::State state = (option->state & State_On) ? QIcon::On : QIcon::Off;
    const qreal dpr = painter->device()->devicePixelRatio();
    // For a tint the Normal picture is taken, since a Disabled one may already be faded and the
    // fill below keeps its transparency.
    QPixmap symbol = button->icon.pixmap(button->iconSize, dpr, tint ? QIcon::Normal : mode, state);
    if (tint) {
        QPainter p(&symbol);
        // SourceIn replaces the colour but multiplies by the alpha already there, so the symbol's
        // shape and soft edges survive.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(symbol.rect(), option->palette.color(QPalette::Disabled, QPalette::ButtonText));
    }
    const int room = iconAndText(button) ? iconRoom : 0;
    const QSize logical = (QSizeF(symbol.size()) / symbol.devicePixelRatio()).toSize();
    // Sized in logical pixels, then scaled: a symbol of 16 by 16 with 4 of room at ratio 2 makes a
    // pixmap of 40 by 32.
    QPixmap drawn(QSize(logical.width() + room, logical.height()) * dpr);
    drawn.setDevicePixelRatio(dpr);
    drawn.fill(Qt::transparent);
    {
        QPainter p(&drawn);
        p.drawPixmap(QPoint(button->direction == Qt::RightToLeft ? room : 0, 0), symbol);
    }
    QStyleOptionButton copy = *button;
    copy.icon = QIcon();
    // Filed under the same mode and state as the label asks for, so that the pixmap is used as it
    // is and no disabled copy is derived from it.
    copy.icon.addPixmap(drawn, mode, state);
    // The icon size has to grow with the pixmap, or the picture would be scaled down to the old
    // width and the gap with it.
    copy.iconSize = QSize(logical.width() + room, logical.height());
    QProxyStyle::drawControl(element, &copy, painter, widget);
}

QSize Style::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                              const QWidget* widget) const
{
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    // The label drawing widens the symbol by the same amount; without this the text would lose
    // those 4 pixels.
    if (type == CT_PushButton && iconAndText(qstyleoption_cast<const QStyleOptionButton*>(option)))
        s.rwidth() += iconRoom;
    return s;
}
