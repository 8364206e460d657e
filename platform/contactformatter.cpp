/*
 * Builds display text from a card's name parts and from a postal address, dropping empty pieces
 * before joining so that no stray space or blank line appears.
 */
#include "platform/contactformatter.h"

#include <QStringList>

namespace {

QString joined(const QStringList& parts, QChar separator)
{
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty())
            kept.append(p);
    // With nothing kept this is an empty string, so an empty city line drops out of the outer join
    // in mailingAddress.
    return kept.join(separator);
}

} // namespace

namespace ContactFormatter {

std::optional<QString> fullName(const Contact& c)
{
    // Made for every card of a scan: one allocation, no list of parts.
    const QString* parts[] = {&c.namePrefix, &c.givenName, &c.middleName, &c.familyName, &c.nameSuffix};
    // Each non-empty part counts its length plus one space: "Ada" and "Lovelace" give 4 + 9 = 13,
    // one more than the 12 characters needed.
    qsizetype size = 0;
    for (const QString* p : parts)
        size += p->isEmpty() ? 0 : p->size() + 1;
    if (size == 0)
        return std::nullopt;
    QString name;
    name.reserve(size - 1);
    for (const QString* p : parts) {
        if (p->isEmpty())
            continue;
        if (!name.isEmpty())
            name.append(QLatin1Char(' '));
        name.append(*p);
    }
    return name;
}

QString mailingAddress(const PostalAddress& a)
{
    const QString country = a.isoCountryCode.toLower();
    const bool stateAfterCity =
        country == QLatin1String("us") || country == QLatin1String("ca") || country == QLatin1String("au");
    // Used only when the postal code comes first; the other city line takes a.state itself, so
    // "New York New York 10001" keeps both.
    const QString state = a.state == a.city ? QString() : a.state;
    const QString cityLine = stateAfterCity ? joined({a.city, a.state, a.postalCode}, QLatin1Char(' '))
                                            : joined({a.postalCode, a.city}, QLatin1Char(' '));
    return joined(
        {a.street, a.subLocality, a.subAdministrativeArea, cityLine, stateAfterCity ? QString() : state, a.country},
        QLatin1Char('\n'));
}

} // namespace ContactFormatter
