#pragma once

#include "engine/records/symbol.h"
#include "widgets/colors.h"

#include <QString>

#include <initializer_list>

class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The pieces the contact sheets (delete, merge) share, so that they look and behave alike.
namespace SheetParts {

// A button of a sheet: only the button named the default answers Return; Escape is the sheet's.
QPushButton* button(const QString& text, QWidget* parent);
// A row of buttons standing at the right.
QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons);
// The sheet's title: a symbol and the text, in a colour.
QHBoxLayout* title(Symbol symbol, const QString& text, NamedColor tone, QWidget* parent);
// The working phase: a small spinner and what runs, centred, at least 80 high; the text label is
// named "workingText".
QWidget* working(const QString& text, QWidget* parent);
// A phase's column, named `name`, without margins.
QWidget* column(const char* name, QWidget* parent, QVBoxLayout** layout);
// A card named `name` whose column `*rows` scrolls up and down in `*scroll`, a bar showing only
// when needed: as high as the rows up to `most`, and lower, down to a row or two, in a sheet that
// has no more room (see Sheet::present).
QWidget* scrollingCard(const char* name, int radius, int most, QWidget* parent, QScrollArea** scroll,
                       QVBoxLayout** rows);

} // namespace SheetParts
