/*
 * Builds the small widgets the screens share, restyles finished ones in place, and swaps widgets
 * in and out of layouts and stacks. A widget built without a parent is the caller's until a layout
 * on a widget takes it in. makeProminent and roomForMarks measure what they are given, so text,
 * icon and font have to be set before them. replace is discard followed by insert, and a discarded
 * widget lives on until the event loop deletes it.
 */
#include "widgets/ui.h"
#include "widgets/style.h"

#include "widgets/symbollabel.h"
#include "widgets/symbols.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace Ui {

QLabel* label(const QString& text, Theme::TextStyle style, std::optional<NamedColor> tone, bool wrap, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(Theme::font(style));
    // Left to detect the format itself, QLabel would render a text that looks like markup instead
    // of showing its characters.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    if (tone)
        Theme::setTone(l, *tone);
    return l;
}

QLabel* wrapped(const QString& text, Theme::TextStyle style, std::optional<NamedColor> tone, const QString& name)
{
    QLabel* l = label(text, style, tone, true);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

QLabel* symbol(Symbol symbol, int pixelSize, NamedColor tone, QWidget* parent)
{
    auto* l = new SymbolLabel(Symbols::glyph(symbol), parent);
    l->setFont(Symbols::font(pixelSize));
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    Theme::setTone(l, tone);
    return l;
}

QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setMinimumHeight(28);
    setButtonText(b, text);
    return b;
}

QPushButton* button(const QIcon& icon, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setMinimumHeight(28);
    // The icon goes in before the text because setButtonText measures the size hint, which
    // includes the icon.
    b->setIcon(icon);
    setButtonText(b, text);
    return b;
}

// The size hint does not depend on the minimum set earlier, so a shorter text lets the button
// become narrower again: a hint of 70 gives a minimum of 86. On a prominent button this replaces
// the width makeProminent chose.
void setButtonText(QPushButton* button, const QString& text)
{
    button->setText(text);
    button->setMinimumWidth(button->sizeHint().width() + 16);
}

void makeProminent(QPushButton* button)
{
    Theme::setTone(button, NamedColor::accent, QPalette::Button);
    Theme::setTone(button, NamedColor::white, QPalette::ButtonText);
    QFont f = button->font();
    f.setWeight(QFont::DemiBold);
    button->setFont(f);
    button->setMinimumHeight(30);
    Style::setProminent(button);
    // The bold text is wider than the one the button was sized for.
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    // A bold text of 80 pixels with a 16 pixel icon asks for 80 + 20 + 32 = 132. A larger minimum
    // already set is kept.
    button->setMinimumWidth(
        std::max(button->minimumWidth(), QFontMetrics(f).horizontalAdvance(button->text()) + icon + 32));
}

void makeLink(QPushButton* button)
{
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    Theme::setTone(button, NamedColor::accent, QPalette::ButtonText);
}

void makePlain(QPushButton* button)
{
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
}

void makeSelectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

// Only the top margin changes, and it is set rather than added to, so calling this again after a
// font change is correct and does not pile up room.
void roomForMarks(QLabel* label)
{
    QMargins m = label->contentsMargins();
    m.setTop(Theme::marksAboveAscent(label->font()));
    label->setContentsMargins(m);
}

void emptySecret(QLineEdit* field)
{
    if (!field)
        return;
    // setText starts the field's undo history afresh; clear() would keep the text in it.
    field->setText(QString());
}

void discard(QBoxLayout* layout, QWidget* widget)
{
    // Leaving the layout does not change the widget's parent, so it would stay visible where it
    // was; hence the hiding and detaching that follow.
    layout->removeWidget(widget);
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

// The caller's pointer is taken by reference and nulled, so it never dangles once the page is
// deleted, and a second call does nothing.
void discard(QStackedWidget* stack, QWidget*& page)
{
    if (!page)
        return;
    stack->removeWidget(page);
    page->hide();
    page->setParent(nullptr);
    page->deleteLater();
    page = nullptr;
}

// A layout not yet set on a widget gives the new widget no parent, and showing it then would open
// it as a window of its own; the check below leaves such a widget alone.
void insert(QBoxLayout* layout, int index, QWidget* widget, int stretch)
{
    layout->insertWidget(index, widget, stretch);
    // A widget added to a shown window is shown only in a later turn of the event loop, and until
    // then the layout leaves it out: a size taken now would leave no room for it.
    if (widget->parentWidget() && widget->parentWidget()->isVisible())
        widget->show();
}

// `next` must not be the widget already in `current`, since that one is scheduled for deletion
// here.
void replace(QBoxLayout* layout, QWidget*& current, QWidget* next, int stretch)
{
    if (current)
        discard(layout, current);
    current = next;
    insert(layout, -1, next, stretch);
}

PaneHeader paneHeader(const QString& title)
{
    PaneHeader h;
    h.widget = new QWidget;
    h.widget->setObjectName(QStringLiteral("header"));
    h.column = new QVBoxLayout(h.widget);
    h.column->setContentsMargins(14, 10, 14, 10);
    h.column->setSpacing(8);
    h.top = new QHBoxLayout;
    h.top->setSpacing(10);
    h.title = label(title, Theme::TextStyle::title);
    h.title->setFont(Theme::font(Theme::TextStyle::title, QFont::Bold));
    h.subtitle = label(QString(), Theme::TextStyle::body, NamedColor::secondary);
    h.top->addWidget(h.title, 0, Qt::AlignBottom);
    h.top->addWidget(h.subtitle, 0, Qt::AlignBottom);
    h.top->addStretch(1);
    // The row's labels get their parent only now, when the row joins a layout that sits on the
    // header widget.
    h.column->addLayout(h.top);
    return h;
}

} // namespace Ui
