#pragma once

#include <QString>

namespace Text {

// Lower-casing for identities (person ids, matching keys of addresses, duplicate names): full
// Unicode case mapping, independent of the locale, the same on every path. Turkish writes the
// capital of "i" as "İ" and the capital of "ı" as "I", so a locale-free mapping would make
// "YILMAZ" and "Yılmaz" two people and "İSMAİL" and "İsmail" two more; the dotted and dotless i
// are therefore folded to one letter.
//
// Converts in place when `s` is not shared: a pass over many names can reuse one text.
QString lowerIdentity(QString&& s);

inline QString lowerIdentity(const QString& s)
{
    return lowerIdentity(QString(s));
}

} // namespace Text
