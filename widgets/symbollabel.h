#pragma once

#include <QLabel>

// A symbol of the symbol font shown as a label (Ui::symbol makes them): decoration beside a text
// or inside a control that says what it means. Assistive technology is told nothing of it, neither
// a name nor a text: its one character lies in the font's private use area, which a screen reader
// could only spell out as a code.
class SymbolLabel : public QLabel {
    Q_OBJECT
  public:
    explicit SymbolLabel(const QString& glyph, QWidget* parent = nullptr);
};
