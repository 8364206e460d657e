#pragma once

#include "widgets/colors.h"
#include "engine/records/symbol.h"

#include <QWidget>

// A symbol in white on a rounded square filled with a gradient of a named colour: the icon tile of
// a source or a backups card.
class SymbolTile : public QWidget {
    Q_OBJECT
  public:
    SymbolTile(Symbol symbol, NamedColor color, int size = 40, QWidget* parent = nullptr);

    Symbol symbol() const { return symbol_; }
    NamedColor color() const { return color_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Symbol symbol_;
    NamedColor color_;
};
