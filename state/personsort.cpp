/*
 * Holds the list of sort orders and their titles. title() passes the raw value to L() as the
 * Turkish wording, so each Turkish text is written only once.
 */
#include "state/personsort.h"

#include "core/lang.h"

// PersonSort has no default constructor, so a list shorter or longer than the declared size does
// not compile.
const std::array<PersonSort, 6> PersonSort::allCases = {PersonSort::last,       PersonSort::oldest,  PersonSort::name,
                                                        PersonSort::createdNew, PersonSort::created, PersonSort::total};

QString PersonSort::rawValue() const
{
    // With no default label, compilers can warn when a new enumerator lacks a title; the empty
    // string after the switch only serves a value outside the enumerators.
    switch (value) {
    case last: return QStringLiteral("Son iletişim (yeni → eski)");
    case oldest: return QStringLiteral("En uzun süredir sessiz");
    case name: return QStringLiteral("Ada göre");
    case createdNew: return QStringLiteral("Eklenme tarihi (yeni → eski)");
    case created: return QStringLiteral("Eklenme tarihi (eski → yeni)");
    case total: return QStringLiteral("En çok iletişim");
    }
    return {};
}

QString PersonSort::title() const
{
    switch (value) {
    case last: return L(rawValue(), QStringLiteral("Last contact (newest first)"));
    case oldest: return L(rawValue(), QStringLiteral("Longest silent"));
    case name: return L(rawValue(), QStringLiteral("By name"));
    case createdNew: return L(rawValue(), QStringLiteral("Date added (newest first)"));
    case created: return L(rawValue(), QStringLiteral("Date added (oldest first)"));
    case total: return L(rawValue(), QStringLiteral("Most contacted"));
    }
    return {};
}
