#pragma once

#include <cstdlib>

#include <QColor>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

// Finding the widgets a person would look for: a button by its text, whether a text is shown.
namespace UiTesting {

inline QPushButton* button(const QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

inline bool showsText(const QWidget* root, const QString& text)
{
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->text().contains(text))
            return true;
    return false;
}

// The colour an icon is drawn in: that of its most opaque pixel, opaque.
inline QColor ink(const QIcon& icon, int size = 16)
{
    const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    QColor most(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.alpha() > most.alpha())
                most = c;
    most.setAlpha(255);
    return most;
}

// Whether a widget's text is drawn in a fixed-width font, judged by what the reader sees: narrow
// and wide letters, digits and punctuation take one advance each. (QFontInfo::fixedPitch() is not
// that: it reports how the font file declares itself, and a monospaced face that declares nothing
// reads as proportional.)
inline bool looksFixedWidth(const QWidget* w)
{
    const QFontMetrics m(w->font());
    const int advance = m.horizontalAdvance(QLatin1Char('i'));
    for (const QChar ch : QStringLiteral("WMl1.-_ "))
        if (m.horizontalAdvance(ch) != advance)
            return false;
    return advance > 0;
}

// Whether two colours are the same to the eye, alpha aside (antialiasing rounds a channel or two).
inline bool sameColour(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

} // namespace UiTesting
