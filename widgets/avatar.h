#pragma once

#include "widgets/colors.h"

#include <QString>
#include <QWidget>

class QPainter;

// The circular initials badge of a person (or a product): a colour taken from the name, the
// initials in white; someone not in Contacts gets a gray badge.
class Avatar : public QWidget {
    Q_OBJECT
  public:
    Avatar(const QString& name, int size, bool known = true, QWidget* parent = nullptr);

    // The first letter of the first word and, with two or more words, of the last; words are split
    // at blanks only and count only when they start with a letter; upper-cased without the
    // interface locale (so "i" gives "I").
    static QString initials(const QString& name);
    // The badge colour: gray when not known, else one of nine by a hash of the name.
    static NamedColor color(const QString& name, bool known);
    // Draws the badge in a square, for list rows that paint rather than hold widgets.
    static void paint(QPainter& painter, const QRectF& square, const QString& name, bool known, const QWidget* on);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString name_;
    bool known_;
};
