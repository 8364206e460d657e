#include "widgets/avatar.h"

#include "engine/records/records.h"
#include "widgets/symbols.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <array>

namespace {

// Where the line of the initials (0.38 of the badge high, centred, about 1.3 times that with its
// leading) begins, as a share of the badge's height.
constexpr double initialsTop = 0.25;

// The first grapheme cluster of a word.
QString firstCharacter(const QString& word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return word.left(end > 0 ? end : 1);
}

} // namespace

Avatar::Avatar(const QString& name, int size, bool known, QWidget* parent) : QWidget(parent), name_(name), known_(known)
{
    setFixedSize(size, size);
}

QString Avatar::initials(const QString& name)
{
    // The placeholder of a card without a name is no name: its badge shows the person symbol in
    // both languages, not the "N" of "(no name)".
    if (name == PhoneEntry::unnamed())
        return {};
    QStringList words;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (QChar::isLetter(word.toUcs4().value(0)))
            words << word;
    if (words.isEmpty())
        return {};
    QString out = firstCharacter(words.first());
    if (words.size() >= 2)
        out += firstCharacter(words.last());
    return out.toUpper();
}

NamedColor Avatar::color(const QString& name, bool known)
{
    if (!known)
        return NamedColor::gray;
    static constexpr std::array<NamedColor, 9> palette = {NamedColor::blue,   NamedColor::teal, NamedColor::indigo,
                                                          NamedColor::purple, NamedColor::pink, NamedColor::orange,
                                                          NamedColor::mint,   NamedColor::cyan, NamedColor::brown};
    quint32 h = 0;
    for (const char32_t s : name.toUcs4())
        h = (h * 31 + static_cast<quint32>(s)) % 9973;
    return palette[h % 9];
}

void Avatar::paint(QPainter& p, const QRectF& square, const QString& name, bool known, const QWidget* on)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The light appearance's value in both, deepened where the white initials would not read: the
    // dark values of mint, cyan, teal and gray are so light that they could hardly be read. The
    // initials' line fills the middle half of the badge; where it begins the shade is that deepened
    // value, lighter only above it and darker below, so the initials read at 4.5:1 all the way.
    const QColor ink = Colors::underWhiteText(Colors::value(color(name, known), false));
    QLinearGradient gradient(square.topLeft(), square.bottomLeft());
    gradient.setColorAt(0, ink.lighter(110));
    gradient.setColorAt(initialsTop, ink);
    gradient.setColorAt(1, ink.darker(110));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(square);

    p.setPen(Qt::white);
    const QString text = initials(name);
    if (!text.isEmpty()) {
        QFont f = on ? on->font() : QFont();
        f.setPixelSize(qMax(1, qRound(square.height() * 0.38)));
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.drawText(square, Qt::AlignCenter, text);
    } else {
        p.setFont(Symbols::font(qMax(1, qRound(square.height() * 0.42))));
        p.drawText(square, Qt::AlignCenter, Symbols::glyph(known ? Symbol::personFill : Symbol::number));
    }
    p.restore();
}

void Avatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), name_, known_, this);
}
