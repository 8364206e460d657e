/*
 * Derives a list of contacts from nothing but the card index, so the same count gives equal cards
 * on each call, some fields filled on every card and others only on a few.
 */
#pragma once

// The address book the contacts-backup and restore benchmarks write: cards as a phone keeps them,
// each with a photo that does not compress.
#include "bench/common/measure.h"
#include "platform/contact.h"

#include <QList>

#include <cstdint>

namespace BenchCards {

constexpr int photoBytes = 8 * 1024; // a contact picture as phones keep it

inline QList<Contact> withPhotos(int count)
{
    QList<Contact> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        Contact c;
        // The index is padded to eight hex digits, so card 255 starts with 000000ff and no two
        // cards share an identifier.
        c.identifier = QStringLiteral("%1-0000-4000-8000-000000000000:ABPerson").arg(i, 8, 16, QLatin1Char('0'));
        c.givenName = QStringLiteral("Ayşe");
        c.familyName = QStringLiteral("Yılmaz %1").arg(i);
        // Cards 0, 7, 14 and so on get an organisation; the rest leave it empty.
        c.organizationName = i % 7 ? QString() : QStringLiteral("Boğaziçi Tesisat");
        c.phoneNumbers = {
            {QStringLiteral("_$!<Mobile>!$_"), QStringLiteral("+90 532 %1").arg(i, 7, 10, QLatin1Char('0')), {}},
            {QStringLiteral("Ofis"), QStringLiteral("0212 %1").arg(i, 7, 10, QLatin1Char('0')), {}}};
        c.emailAddresses = {{QStringLiteral("_$!<Home>!$_"), QStringLiteral("kisi%1@example.com").arg(i), {}}};
        c.postalAddresses = {{QStringLiteral("_$!<Home>!$_"),
                              PostalAddress{QStringLiteral("Bağdat Cd. No: %1").arg(i % 300),
                                            {},
                                            QStringLiteral("İstanbul"),
                                            QStringLiteral("Kadıköy"),
                                            {},
                                            QStringLiteral("34728"),
                                            QStringLiteral("Türkiye"),
                                            QStringLiteral("tr")},
                              {}}};
        // The remainders keep each date valid: the day stops at 28, so February needs no special
        // case. Card 59 gets 1979-12-04.
        c.birthday = DateParts{1960 + i % 40, 1 + i % 12, 1 + i % 28};
        c.note = i % 5 ? QString() : QStringLiteral("Komşu; hafta sonu arayın.\nİkinci satır.");
        // Seeding with the index gives each card its own bytes, repeatable between runs.
        c.imageData = Measure::photo(std::uint64_t(i), photoBytes);
        out.append(std::move(c));
    }
    return out;
}

} // namespace BenchCards
