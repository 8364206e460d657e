#pragma once

#include "widgets/colors.h"

#include <QWidget>

// A symbol in white on a rounded square filled with a gradient of a named colour: the icon tile of
// a source or a backups card.
class SymbolTile : public QWidget {
    Q_OBJECT
  public:
    SymbolTile(const QString& symbol, NamedColor color, int size = 40, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    NamedColor color() const { return color_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString symbol_;
    NamedColor color_;
};
