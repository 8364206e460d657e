#pragma once

#include "platform/contact.h"

#include <QString>

#include <optional>

// The written forms of a card's name and of a postal address, as lists and comparisons use them.
namespace ContactFormatter {

// The properties the full name is made of.
inline constexpr ContactKeys requiredKeys = ContactKeySets::nameParts;

// Prefix, given, middle and family name and suffix, the ones that are not empty, joined by one
// space; none when all are empty (an organisation is no full name).
std::optional<QString> fullName(const Contact& contact);

// The address as it is written on an envelope: the street (which may hold several lines), the
// neighbourhood, the district, then the city line ("city state postal code" in the United States,
// Canada and Australia, else "postal code city" followed by the province when it is not the
// city), and the country; empty lines left out, lines joined by line feeds.
QString mailingAddress(const PostalAddress& address);

} // namespace ContactFormatter
