#pragma once

#include "widgets/card.h"

#include <QString>

#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The titled card that frames each group of settings: the title in the headline font above the
// content, full width, on the rounded card background. The tab fills content() and changes it as
// its state changes; the title stays.
class SettingsCard : public Card {
    Q_OBJECT
  public:
    explicit SettingsCard(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    QVBoxLayout* content() const { return content_; }

    // Shows at the card's end why a setting of the card was not saved (a write's failure), or
    // takes that line away after a write that worked. True when the write worked.
    bool saved(const std::optional<QString>& failure);

    // An explanatory note of the settings tabs: caption font, secondary colour, wrapping over as
    // many lines as the text needs (never cut off).
    static QLabel* note(const QString& text, QWidget* parent = nullptr);
    // A picker with its label before it, the picker only as wide as it needs.
    static QHBoxLayout* labelled(const QString& text, QWidget* picker);

  private:
    QLabel* title_;
    QVBoxLayout* content_;
    QLabel* failure_ = nullptr;
};
