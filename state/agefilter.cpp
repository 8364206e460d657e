/*
 * Lists the filter's choices and gives each its Turkish raw value and its title in the interface
 * language.
 */
#include "state/agefilter.h"

#include "core/lang.h"

const std::array<AgeFilter, 5> AgeFilter::allCases = {AgeFilter::any, AgeFilter::m6, AgeFilter::y1, AgeFilter::y2,
                                                      AgeFilter::never};

QString AgeFilter::rawValue() const
{
    // There is no default case, so compilers that check switches over enums can report a new
    // enumerator without a text; any other value falls through to an empty string.
    switch (value) {
    case any: return QStringLiteral("Tüm zamanlar");
    case m6: return QStringLiteral("6 aydan eski");
    case y1: return QStringLiteral("1 yıldan eski");
    case y2: return QStringLiteral("2 yıldan eski");
    case never: return QStringLiteral("Hiç iletişim yok");
    }
    return {};
}

QString AgeFilter::title() const
{
    switch (value) {
    // The raw value doubles as the Turkish title, so changing one changes both.
    case any: return L(rawValue(), QStringLiteral("All time"));
    case m6: return L(rawValue(), QStringLiteral("Older than 6 months"));
    case y1: return L(rawValue(), QStringLiteral("Older than 1 year"));
    case y2: return L(rawValue(), QStringLiteral("Older than 2 years"));
    case never: return L(rawValue(), QStringLiteral("Never contacted"));
    }
    return {};
}
