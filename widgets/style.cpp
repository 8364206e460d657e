#include "widgets/style.h"

#include "widgets/colors.h"

#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

const char* const prominentProperty = "korvaloProminent";

} // namespace

Style::Style() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void Style::setProminent(QPushButton* button)
{
    button->setProperty(prominentProperty, true);
    button->update();
}

bool Style::isProminent(const QWidget* widget)
{
    return widget && widget->property(prominentProperty).toBool();
}

void Style::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                          const QWidget* widget) const
{
    if (element == PE_PanelButtonCommand && isProminent(widget)) {
        const bool enabled = option->state & State_Enabled;
        const QColor tone = Colors::underWhiteText(option->palette.color(QPalette::Active, QPalette::Button));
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
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->drawRoundedRect(box, 6, 6);
        if (option->state & State_HasFocus) {
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(option->palette.color(QPalette::ButtonText), 1.5));
            painter->drawRoundedRect(box.adjusted(2, 2, -2, -2), 4, 4);
        }
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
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
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar || bar->minimum == bar->maximum || !(option->state & State_Enabled) ||
        option->palette.color(QPalette::Window).lightness() < 128)
        return;
    const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
    if (handle.isEmpty())
        return;
    // Greys of the light palette's Mid and Dark family: visible on the track, never loud.
    const bool pressed = (option->state & State_Sunken) && (option->activeSubControls & SC_ScrollBarSlider);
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
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButtonLabel || !button || !isProminent(widget) || (option->state & State_Enabled) ||
        button->icon.isNull())
        return QProxyStyle::drawControl(element, option, painter, widget);
    // The symbol in the disabled text colour, not the style's washed-out copy of a white one.
    QStyleOptionButton copy = *button;
    QPixmap tinted = button->icon.pixmap(button->iconSize, painter->device()->devicePixelRatio());
    {
        QPainter p(&tinted);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), option->palette.color(QPalette::Disabled, QPalette::ButtonText));
    }
    copy.icon = QIcon();
    copy.icon.addPixmap(tinted, QIcon::Disabled);
    QProxyStyle::drawControl(element, &copy, painter, widget);
}
