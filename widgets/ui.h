#pragma once

#include "engine/records/symbol.h"
#include "widgets/colors.h"
#include "widgets/theme.h"

#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QIcon;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

// Small builders the screens share, so that a text style or a button kind looks the same
// everywhere.
namespace Ui {

// The width of a password field of its own (the lock screen's, a phone backup's): a long
// password's dots show whole, none cut at the field's edge.
inline constexpr int passwordWidth = 260;

// A label in a text style, optionally in a named colour; `wrap` lets it break over lines.
QLabel* label(const QString& text, Theme::TextStyle style, std::optional<NamedColor> tone = std::nullopt,
              bool wrap = false, QWidget* parent = nullptr);
// A label that breaks over lines, named `name` when one is given (tests and pictures find it so).
QLabel* wrapped(const QString& text, Theme::TextStyle style, std::optional<NamedColor> tone = std::nullopt,
                const QString& name = {});
// A symbol as a label: the glyph at a size, in a named colour; hidden from assistive technology
// (SymbolLabel), so what it means is said beside it.
QLabel* symbol(Symbol symbol, int pixelSize, NamedColor tone, QWidget* parent = nullptr);
// A push button of a screen, with room around its text.
QPushButton* button(const QString& text, QWidget* parent = nullptr);
// The same with a symbol before the text, the room counted with the symbol.
QPushButton* button(const QIcon& icon, const QString& text, QWidget* parent = nullptr);
// Changes the text of a button made by `button`, with the room around the new text.
void setButtonText(QPushButton* button, const QString& text);
// The filled button of a screen's main action (accent background, white text).
void makeProminent(QPushButton* button);
// A borderless button that reads as a link (accent text).
void makeLink(QPushButton* button);
// A borderless button in the plain text colour.
void makePlain(QPushButton* button);
// Lets a label's text be selected and copied with the mouse and the keyboard.
void makeSelectable(QLabel* label);
// Gives a label room at its top for the marks over capitals in its font (Theme::marksAboveAscent),
// where a line stands right under the one before it or the edge of what holds it.
void roomForMarks(QLabel* label);
// Empties a field that held a secret (a password, a code, a recovery code) so that nothing brings
// it back: unlike QLineEdit::clear, which Undo reverses, this drops the field's undo history too.
void emptySecret(QLineEdit* field);
// Puts `next` at the end of `layout` in place of `current` (none at first) and makes it current.
// The one replaced leaves at once and is deleted later: the control whose signal brought us here
// may be inside it.
void replace(QBoxLayout* layout, QWidget*& current, QWidget* next, int stretch = 0);
// Takes a widget out of `layout` at once (no search finds it any more) and deletes it later.
void discard(QBoxLayout* layout, QWidget* widget);
// The same for a page of a stack, which is forgotten (set to null); nothing when there is none.
void discard(QStackedWidget* stack, QWidget*& page);
// Puts a widget into `layout` at `index` (-1: the end), shown at once when the layout is.
void insert(QBoxLayout* layout, int index, QWidget* widget, int stretch = 0);

// The head of a pane's screen: a widget named "header" whose column (`column`) starts with the
// row `top`: the pane's title in bold and the subtitle in the secondary colour on one line, then
// room for what the pane adds at the row's end.
struct PaneHeader {
    QWidget* widget;
    QVBoxLayout* column;
    QHBoxLayout* top;
    QLabel* title;
    QLabel* subtitle;
};
PaneHeader paneHeader(const QString& title);

} // namespace Ui
