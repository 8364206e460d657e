#pragma once

#include "widgets/colors.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <QAbstractItemView>
#include <QAccessible>
#include <QColor>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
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

// How many pixels of the marks over the capitals of a label's text (Ö, İ, Â) fall above the label,
// which cuts them off ("Özgür" reading "Ozgür"): the text's top line placed as the label places
// it, against the ink of its glyphs in the label's own font, whichever font that is. 0 when none.
inline int marksCutOff(const QLabel* label)
{
    const QFontMetricsF metrics(label->font());
    const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRectF text = metrics.boundingRect(QRectF(label->contentsRect()), flags, label->text());
    // Glyphs are drawn on whole pixels.
    const int baseline = qRound(text.top() + metrics.ascent());
    return std::max(0, -QFontMetrics(label->font()).tightBoundingRect(label->text()).top() - baseline);
}

// Whether two colours are the same to the eye, alpha aside (antialiasing rounds a channel or two).
inline bool sameColour(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

// How plainly a list shows which row has the keyboard: the strongest contrast between the row's
// pixels drawn while the list has the focus and the same pixels drawn without it. The list must
// be in an active window and hold `index` as its current row; it gets the focus back.
inline double focusContrast(QAbstractItemView* view, const QModelIndex& index)
{
    const QRect row = view->visualRect(index);
    view->setFocus();
    const QImage focused = view->viewport()->grab().toImage();
    view->clearFocus();
    const QImage plain = view->viewport()->grab().toImage();
    view->setFocus();
    double strongest = 1;
    const QRect area = row.intersected(focused.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, Colors::contrast(focused.pixelColor(x, y), plain.pixelColor(x, y)));
    return strongest;
}

// What assistive technology is told of `root` and everything under it that it is shown (not
// marked invisible): each name, value and description that holds a character of the Unicode
// private use area, such as a glyph of the symbol font, which a screen reader can only spell out.
inline QStringList privateUseTexts(QWidget* root)
{
    QStringList found;
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (!node || node->state().invisible)
            return;
        for (const QAccessible::Text what : {QAccessible::Name, QAccessible::Value, QAccessible::Description}) {
            const QString text = node->text(what);
            if (!std::any_of(text.cbegin(), text.cend(),
                             [](QChar c) { return c.category() == QChar::Other_PrivateUse; }))
                continue;
            QString shown = node->object()
                                ? QString::fromLatin1(node->object()->metaObject()->className()) + QStringLiteral(": ")
                                : QString();
            for (const QChar c : text)
                shown += c.category() == QChar::Other_PrivateUse
                             ? QStringLiteral("U+") + QString::number(c.unicode(), 16).toUpper()
                             : QString(c);
            found << shown;
        }
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(root));
    return found;
}

} // namespace UiTesting
