#pragma once

#include <QString>

namespace Text {

// Lower-casing for identities (person ids, matching keys of addresses, duplicate names): full
// Unicode case mapping, independent of the locale, the same on every path.
inline QString lowerIdentity(const QString& s)
{
    return s.toLower();
}

}  // namespace Text
