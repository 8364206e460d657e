/*
 * Creates labels and buttons with the application's fonts and tones, and restyles existing
 * buttons. The make functions change the widget they are given, so a button's text and icon should
 * be in place before makeProminent() measures them.
 */
#include "app/ui.h"

#include "app/symbols.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace Ui {

QLabel* label(const QString& text, Theme::TextStyle style, std::optional<NamedColor> tone, bool wrap, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(Theme::font(style));
    // Markup in the text is shown literally instead of being detected and rendered.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    // Without a tone the label keeps the colours it already has.
    if (tone)
        Theme::setTone(l, *tone);
    return l;
}

QLabel* symbol(const QString& name, int pixelSize, NamedColor tone, QWidget* parent)
{
    auto* l = new QLabel(Symbols::glyph(name), parent);
    l->setFont(Symbols::font(pixelSize));
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    Theme::setTone(l, tone);
    return l;
}

QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setMinimumHeight(28);
    // Measured from the text given here; a longer text set later doesn't raise this minimum.
    b->setMinimumWidth(b->sizeHint().width() + 16);
    return b;
}

void makeProminent(QPushButton* button)
{
    Theme::setTone(button, NamedColor::accent, QPalette::Button);
    Theme::setTone(button, NamedColor::white, QPalette::ButtonText);
    QFont f = button->font();
    f.setWeight(QFont::DemiBold);
    button->setFont(f);
    button->setMinimumHeight(30);
    // The bold text is wider than the one the button was sized for.
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    // The larger width wins, so a button is never narrowed. A text of 80 with a 16-wide icon needs
    // 80 + 20 + 32 = 132.
    button->setMinimumWidth(
        std::max(button->minimumWidth(), QFontMetrics(f).horizontalAdvance(button->text()) + icon + 32));
}

void makeLink(QPushButton* button)
{
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    Theme::setTone(button, NamedColor::accent, QPalette::ButtonText);
}

// Like makeLink(), but the text keeps its colour.
void makePlain(QPushButton* button)
{
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
}

void makeSelectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

} // namespace Ui
