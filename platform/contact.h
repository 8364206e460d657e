#pragma once

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The contact card of the contact store: a plain value with the properties a vCard can carry.
// A card fetched from the store holds only the properties that were asked for (`keys`); the
// others are empty and, when the card is saved, stay as they are in the store.

// A property of a card, as a fetch asks for it.
enum class ContactKey : quint32 {
    namePrefix = 1u << 0,
    givenName = 1u << 1,
    middleName = 1u << 2,
    familyName = 1u << 3,
    nameSuffix = 1u << 4,
    nickname = 1u << 5,
    organizationName = 1u << 6,
    departmentName = 1u << 7,
    jobTitle = 1u << 8,
    phoneNumbers = 1u << 9,
    emailAddresses = 1u << 10,
    postalAddresses = 1u << 11,
    urlAddresses = 1u << 12,
    socialProfiles = 1u << 13,
    instantMessageAddresses = 1u << 14,
    dates = 1u << 15,
    birthday = 1u << 16,
    imageData = 1u << 17,
    contactRelations = 1u << 18,
    note = 1u << 19,
};
Q_DECLARE_FLAGS(ContactKeys, ContactKey)
Q_DECLARE_OPERATORS_FOR_FLAGS(ContactKeys)

namespace ContactKeySets {
// Every property a card has.
inline constexpr ContactKeys all = ContactKeys::fromInt((1u << 20) - 1);
// The five parts of a person's name.
inline constexpr ContactKeys nameParts = ContactKeys::fromInt(0x1f);
} // namespace ContactKeySets

// One entry of a multi-valued property with its label: a system label in the store's wrapped
// form ("_$!<Mobile>!$_"), a custom label as the user typed it, or empty.
template <typename T> struct Labeled {
    QString label;
    T value;
    // The entry's own identifier in the store; empty for an entry not yet saved.
    QString identifier;

    bool operator==(const Labeled&) const = default;
};

// A calendar date whose year may be unknown (a birthday without the year).
struct DateParts {
    std::optional<int> year;
    int month = 1;
    int day = 1;

    bool operator==(const DateParts&) const = default;
    // Whether the day exists (29 February only in a leap year, or without a year).
    bool isValid() const;
};

struct PostalAddress {
    QString street;
    QString subLocality;
    QString city;
    QString subAdministrativeArea;
    QString state;
    QString postalCode;
    QString country;
    QString isoCountryCode;

    bool operator==(const PostalAddress&) const = default;
};

struct SocialProfile {
    QString urlString;
    QString username;
    QString userIdentifier;
    QString service;

    bool operator==(const SocialProfile&) const = default;
};

struct InstantMessageAddress {
    QString username;
    QString service;

    bool operator==(const InstantMessageAddress&) const = default;
};

struct Contact {
    // The card's identifier in the store (its ZUNIQUEID); empty for a card not yet saved.
    QString identifier;
    // The properties this value holds.
    ContactKeys keys = ContactKeySets::all;

    QString namePrefix;
    QString givenName;
    QString middleName;
    QString familyName;
    QString nameSuffix;
    QString nickname;
    QString organizationName;
    QString departmentName;
    QString jobTitle;
    QList<Labeled<QString>> phoneNumbers;
    QList<Labeled<QString>> emailAddresses;
    QList<Labeled<PostalAddress>> postalAddresses;
    QList<Labeled<QString>> urlAddresses;
    QList<Labeled<SocialProfile>> socialProfiles;
    QList<Labeled<InstantMessageAddress>> instantMessageAddresses;
    QList<Labeled<DateParts>> dates;
    std::optional<DateParts> birthday;
    QByteArray imageData;
    // The names of related people ("_$!<Mother>!$_" and the like as labels).
    QList<Labeled<QString>> contactRelations;
    QString note;

    // The identifiers of the store cards this contact stands for: the card itself, or every card
    // of a unified contact (linked cards of several accounts); empty for a card not from the store.
    QStringList linkedIdentifiers;
    // The container (account file) the card was read from; empty for a card not from the store.
    // Two accounts may hold cards with the same identifier: the pair of the two names one card.
    QString containerIdentifier;

    bool isKeyAvailable(ContactKey key) const { return keys.testFlag(key); }
    // The container and the identifier together: what names one card of the store.
    QString locator() const { return containerIdentifier + QLatin1Char('\n') + identifier; }
    bool operator==(const Contact&) const = default;

    // Whether a card may carry this identifier: not empty, at most 256 characters, no control
    // character and no "|" (duplicate-group ids join card identifiers with it).
    static bool isValidIdentifier(const QString& identifier);
};
