#pragma once

#include <QString>

namespace Text {

// Lower-casing for identities (person ids, matching keys of addresses, duplicate names): full
// Unicode case mapping, independent of the locale, the same on every path. Turkish writes the
// capital of "i" as "İ" and the capital of "ı" as "I", so a locale-free mapping would make
// "YILMAZ" and "Yılmaz" two people and "İSMAİL" and "İsmail" two more; the dotted and dotless i
// are therefore folded to one letter.
inline QString lowerIdentity(const QString& s)
{
    QString out = s.toLower();
    // "İ" lower-cases to "i" + U+0307 (combining dot above): drop the dot.
    out.remove(QChar(0x0307));
    out.replace(QChar(0x0131), QLatin1Char('i'));  // ı
    return out;
}

}  // namespace Text
