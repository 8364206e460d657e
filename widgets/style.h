#pragma once

#include <QProxyStyle>

class QPushButton;

// The application's one style: Fusion, with the few places where it falls short of our palettes
// drawn our way. Every widget draws through it; a button asks for its look by a property
// (setProminent), never by a style of its own.
//  - Check boxes and text fields get a light edge in the dark appearance: Fusion's edge, a little
//    darker than the window, is next to black on a dark card.
//  - A prominent button is filled with its palette's button colour, deepened where its white text
//    would not read: Fusion pales and desaturates a button's colour into a gradient. Disabled, it
//    keeps its tint as an edge and a faint fill, its text and symbol in the disabled text colour
//    (Fusion's own lost tint and symbol and all but vanished).
//  - A button's symbol stands 6 pixels from its text; Fusion leaves 2 (it keeps half the room it
//    counts in the button's size).
//  - A flat button (a link, a plain one) draws a ring in the highlight colour while it has the
//    focus, as a prominent one does: Fusion draws it none, or a faint frame after a Tab.
//  - A menu's chosen entry carries a check mark, whether it is one of a choice or on its own, and
//    the others nothing: Fusion draws a radio dot for a choice and an empty box for every entry
//    that could be checked. (A pop-up list's current entry stays as Fusion draws it.)
//  - A scroll bar's handle is a quiet grey in the light appearance: Fusion fills it with the button
//    colour, white on a near-white track. The dark appearance keeps Fusion's handle.
class Style : public QProxyStyle {
    Q_OBJECT
  public:
    Style();

    // Marks a push button as prominent: the style fills it with its button colour.
    static void setProminent(QPushButton* button);
    static bool isProminent(const QWidget* widget);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
};
