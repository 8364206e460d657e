#include "core/text.h"

#include <array>
#include <utility>

namespace Text {

namespace {

QString fullLower(QString&& s)
{
    QString out = std::move(s).toLower();
    // "İ" lower-cases to "i" + U+0307 (combining dot above): drop the dot.
    out.remove(QChar(0x0307));
    out.replace(QChar(0x0131), QLatin1Char('i')); // ı
    return out;
}

constexpr char16_t kLatinEnd = 0x180;
constexpr char16_t kNoSingle = 0xffff;

// The identity lower case of every character below U+0180 (Latin-1 and Latin Extended-A, in which
// Turkish and most European names are written), taken from the full mapping itself: no character
// there changes with its neighbours, so a text of them maps character by character.
const char16_t* latinLower()
{
    static const auto table = [] {
        std::array<char16_t, kLatinEnd> t{};
        for (char16_t c = 0; c < kLatinEnd; ++c) {
            const QString one = fullLower(QString(QChar(c)));
            t[c] = one.size() == 1 ? one[0].unicode() : kNoSingle;
        }
        return t;
    }();
    return table.data();
}

} // namespace

QString lowerIdentity(QString&& s)
{
    const char16_t* const lower = latinLower();
    const char16_t* const text = reinterpret_cast<const char16_t*>(s.constData());
    qsizetype first = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = text[i];
        if (c >= kLatinEnd || lower[c] == kNoSingle)
            return fullLower(std::move(s));
        if (first < 0 && lower[c] != c)
            first = i;
    }
    if (first >= 0) {
        QChar* out = s.data(); // copies a shared text
        for (qsizetype i = first; i < s.size(); ++i)
            out[i] = QChar(lower[out[i].unicode()]);
    }
    return std::move(s);
}

} // namespace Text
