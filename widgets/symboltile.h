#pragma once

#include "engine/records/symbol.h"
#include "widgets/colors.h"

#include <QWidget>

// A symbol on a rounded square filled with a gradient of a named colour: the icon tile of a source
// or a backups card. The tile and its symbol read at 3:1 or more against each other and against the
// window or card the tile stands on, in either appearance: the tone is deepened (light) or lightened
// (dark) until the tile stands out, and the symbol is white where white reads on it, else dark.
class SymbolTile : public QWidget {
    Q_OBJECT
  public:
    SymbolTile(Symbol symbol, NamedColor color, int size = 40, QWidget* parent = nullptr);

    Symbol symbol() const { return symbol_; }
    NamedColor color() const { return color_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The fill at the tile's top and bottom edges and the symbol's colour.
    struct Colours {
        QColor top;
        QColor bottom;
        QColor glyph;
    };
    Colours colours() const;

    Symbol symbol_;
    NamedColor color_;
};
