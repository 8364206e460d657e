/*
 * Builds one rich contact twice, as a Contact value and as the JSON recipe for the address-book
 * builder, and gives tests the means to compare and print such cards. Both forms take their image
 * from the same photo function, while the text values are written out separately in each, so a
 * change to one has to be made in the other. A card read back from a built address book carries
 * entry identifiers that the value lacks, so it is stripped of them before the comparison. Nothing
 * is cached: each call makes a fresh object.
 */
#pragma once

#include "platform/contact.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

// A card with every property a vCard carries: Turkish text, emoji, system and custom labels,
// multi-line values, a year-less date and a photo holding every byte value. The address-book
// builder's recipe `sampleContactRecipe()` writes the same card.
namespace Sample {

// The result is 269 bytes long: 11 from the opening hex, 256 from the loop and 2 from the closing
// hex. It includes zero bytes, so code that treats the image as a C string would cut it short.
inline QByteArray photo()
{
    QByteArray bytes = QByteArray::fromHex("ffd8ffe000104a46494600");
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes + QByteArray::fromHex("ffd9");
}

inline Contact contact()
{
    Contact c;
    c.identifier = QStringLiteral("11111111-AAAA-4000-8000-000000000001:ABPerson");
    // Reads the identifier set on the line above, so the two must stay in this order. The card is
    // linked to itself alone.
    c.linkedIdentifiers = {c.identifier};
    c.namePrefix = QStringLiteral("Dr.");
    c.givenName = QStringLiteral("Çağrı");
    c.middleName = QStringLiteral("İsmail");
    c.familyName = QStringLiteral("Öztürk");
    c.nameSuffix = QStringLiteral("Jr.");
    c.nickname = QStringLiteral("Çağ 🚀, the; \"boss\"");
    c.organizationName = QStringLiteral("Boğaziçi Tesisat; Şube\\Merkez");
    c.departmentName = QStringLiteral("Satış");
    c.jobTitle = QStringLiteral("Müdür Yardımcısı");
    // Each entry is label, value, then the entry's own identifier, left empty here because a store
    // assigns it. A system label keeps its `_$!<...>!$_` wrapping; a custom one is plain text.
    c.phoneNumbers = {{QStringLiteral("_$!<Mobile>!$_"), QStringLiteral("+90 532 123 45 67"), {}},
                      {QStringLiteral("Yazlık ev"), QStringLiteral("0212 555 00 00"), {}},
                      {QStringLiteral("iPhone"), QStringLiteral("+905321112233"), {}}};
    c.emailAddresses = {{QStringLiteral("_$!<Work>!$_"), QStringLiteral("cagri@örnek.com.tr"), {}},
                        {QStringLiteral("Özel"), QStringLiteral("cagri.ozturk@example.com"), {}}};
    // The address parts are set by position and are all strings, so a swapped pair still compiles.
    // City and state are both İstanbul, so mixing up those two would not show in a comparison.
    c.postalAddresses = {
        {QStringLiteral("Yazlık"),
         PostalAddress{QStringLiteral("Bağdat Cd. No: 5\nDaire 3"), QStringLiteral("Caddebostan"),
                       QStringLiteral("İstanbul"), QStringLiteral("Kadıköy"), QStringLiteral("İstanbul"),
                       QStringLiteral("34728"), QStringLiteral("Türkiye"), QStringLiteral("tr")},
         {}}};
    c.urlAddresses = {{QStringLiteral("_$!<HomePage>!$_"), QStringLiteral("https://örnek.com.tr/çağrı?a=1,b=2"), {}}};
    // The label is empty here and `null` in the recipe.
    c.socialProfiles = {{QString(),
                         SocialProfile{QStringLiteral("https://twitter.com/cagri"), QStringLiteral("cagri"),
                                       QStringLiteral("12345"), QStringLiteral("Twitter")},
                         {}}};
    c.instantMessageAddresses = {{QStringLiteral("_$!<Work>!$_"),
                                  InstantMessageAddress{QStringLiteral("cagri.ozturk"), QStringLiteral("Skype")},
                                  {}}};
    // The date without a year holds nullopt, not 0; the recipe writes the same date as `--12-31`.
    c.dates = {{QStringLiteral("_$!<Anniversary>!$_"), DateParts{2010, 6, 1}, {}},
               {QStringLiteral("Yılbaşı 🎄"), DateParts{std::nullopt, 12, 31}, {}}};
    c.birthday = DateParts{1985, 3, 7};
    c.imageData = photo();
    c.contactRelations = {{QStringLiteral("_$!<Mother>!$_"), QStringLiteral("Fatma Öztürk"), {}},
                          {QStringLiteral("Kuzen"), QStringLiteral("Ahmet Şahin"), {}}};
    // The tail is 90 copies of a character that takes two bytes in UTF-8, so it adds 180 bytes but
    // only 90 UTF-16 units. The recipe fills in the same tail through `@NOTETAIL@`.
    c.note = QStringLiteral("Satır 1\nSatır 2 — ğüşiöç ĞÜŞİÖÇ 😀 \\ ; , : \"tırnak\" ") + QString(90, QChar(0x015F));
    return c;
}

// The address-book builder's card of `contact()`.
inline QByteArray recipeCard()
{
    // In a raw literal the backslashes reach the JSON parser untouched: `\n` and `\\` are JSON
    // escapes here, but C++ escapes in `contact()`, and both end as the same characters. The photo
    // goes in as hex because JSON text cannot hold its raw bytes. Hex digits contain no `@`, so
    // the second replacement cannot match inside the first.
    return QByteArrayLiteral(R"({"uid": "11111111-AAAA-4000-8000-000000000001:ABPerson",
        "prefix": "Dr.", "first": "Çağrı", "middle": "İsmail", "last": "Öztürk", "suffix": "Jr.",
        "nickname": "Çağ 🚀, the; \"boss\"", "org": "Boğaziçi Tesisat; Şube\\Merkez", "department": "Satış",
        "job_title": "Müdür Yardımcısı", "birthday": "1985-03-07", "image_hex": "@PHOTO@",
        "note": "Satır 1\nSatır 2 — ğüşiöç ĞÜŞİÖÇ 😀 \\ ; , : \"tırnak\" @NOTETAIL@",
        "phones": [{"number": "+90 532 123 45 67", "label": "_$!<Mobile>!$_"},
                   {"number": "0212 555 00 00", "label": "Yazlık ev"},
                   {"number": "+905321112233", "label": "iPhone"}],
        "emails": [{"address": "cagri@örnek.com.tr", "label": "_$!<Work>!$_"},
                   {"address": "cagri.ozturk@example.com", "label": "Özel"}],
        "addresses": [{"street": "Bağdat Cd. No: 5\nDaire 3", "sub_locality": "Caddebostan", "city": "İstanbul",
                       "sub_administrative_area": "Kadıköy", "state": "İstanbul", "postal_code": "34728",
                       "country": "Türkiye", "country_code": "tr", "label": "Yazlık"}],
        "urls": [{"url": "https://örnek.com.tr/çağrı?a=1,b=2", "label": "_$!<HomePage>!$_"}],
        "social": [{"url": "https://twitter.com/cagri", "username": "cagri", "user_id": "12345",
                    "service": "Twitter", "label": null}],
        "im": [{"username": "cagri.ozturk", "service": "Skype", "label": "_$!<Work>!$_"}],
        "dates": [{"date": "2010-06-01", "label": "_$!<Anniversary>!$_"}, {"date": "--12-31", "label": "Yılbaşı 🎄"}],
        "relations": [{"name": "Fatma Öztürk", "label": "_$!<Mother>!$_"}, {"name": "Ahmet Şahin", "label": "Kuzen"}]})")
        .replace("@PHOTO@", photo().toHex())
        .replace("@NOTETAIL@", QString(90, QChar(0x015F)).toUtf8());
}

// The card without the store's own identifiers of its entries, for comparing with `contact()`.
inline Contact withoutEntryIdentifiers(Contact c)
{
    // Generic because the lists hold different value types. The card is a by-value copy, so the
    // caller's stays as it was, and its own identifier and linked identifiers are kept. A new
    // labelled list needs a call below, or its store identifiers will break the comparison.
    const auto clear = [](auto& list) {
        for (auto& e : list)
            e.identifier.clear();
    };
    clear(c.phoneNumbers);
    clear(c.emailAddresses);
    clear(c.postalAddresses);
    clear(c.urlAddresses);
    clear(c.socialProfiles);
    clear(c.instantMessageAddresses);
    clear(c.dates);
    clear(c.contactRelations);
    return c;
}

} // namespace Sample

// Readable cards in test failure messages.
inline void PrintTo(const Contact& c, std::ostream* out)
{
    // These eleven fields are printed without names, so they are told apart by position; an empty
    // one still leaves its slot between the separators.
    QStringList parts{c.identifier, c.namePrefix,       c.givenName,      c.middleName, c.familyName, c.nameSuffix,
                      c.nickname,   c.organizationName, c.departmentName, c.jobTitle,   c.note};
    // An entry prints as name[label]=value#identifier, for instance `tel[iPhone]=+905321112233#`
    // when the identifier is empty.
    const auto list = [&](const char* name, const auto& entries, const auto& show) {
        for (const auto& e : entries)
            parts.append(QString::fromLatin1(name) + QLatin1Char('[') + e.label + QStringLiteral("]=") + show(e.value) +
                         QLatin1Char('#') + e.identifier);
    };
    const auto text = [](const QString& v) { return v; };
    // Returns a QString: an auto return type would be the string builder, which refers to
    // temporaries gone by the time it is read (g++ 12 at -O2 warns of an uninitialised size).
    const auto date = [](const DateParts& d) -> QString {
        // A missing year prints as 0 and nothing is padded: `0-12-31` for the year-less date,
        // `2010-6-1` for the anniversary.
        return QString::number(d.year.value_or(0)) + QLatin1Char('-') + QString::number(d.month) + QLatin1Char('-') +
               QString::number(d.day);
    };
    list("tel", c.phoneNumbers, text);
    list("email", c.emailAddresses, text);
    list("adr", c.postalAddresses, [](const PostalAddress& a) {
        return QStringList{a.street, a.subLocality, a.city,    a.subAdministrativeArea,
                           a.state,  a.postalCode,  a.country, a.isoCountryCode}
            .join(QLatin1Char('/'));
    });
    list("url", c.urlAddresses, text);
    list("social", c.socialProfiles, [](const SocialProfile& p) {
        return QStringList{p.urlString, p.username, p.userIdentifier, p.service}.join(QLatin1Char('/'));
    });
    list("im", c.instantMessageAddresses,
         [](const InstantMessageAddress& a) -> QString { return a.username + QLatin1Char('/') + a.service; });
    list("date", c.dates, date);
    list("rel", c.contactRelations, text);
    if (c.birthday)
        parts.append(QStringLiteral("bday=") + date(*c.birthday));
    // Only the size is shown, so two different photos of equal length print alike.
    parts.append(QStringLiteral("photo=") + QString::number(c.imageData.size()) + QStringLiteral(" bytes"));
    parts.append(QStringLiteral("keys=") + QString::number(c.keys.toInt(), 16));
    parts.append(QStringLiteral("linked=") + c.linkedIdentifiers.join(QLatin1Char(',')));
    parts.append(QStringLiteral("container=") + c.containerIdentifier);
    *out << parts.join(QStringLiteral(" | ")).toStdString();
}
