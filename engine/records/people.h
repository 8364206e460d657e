#pragma once

#include "core/dates.h"
#include "engine/records/symbol.h"
#include "engine/records/yearcounts.h"

#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <map>
#include <optional>

// The four contact channels, in their fixed order.
struct Channel {
    enum Value { call, whatsapp, message, telegram };

    constexpr Channel(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    static const std::array<Channel, 4> allCases;
    // Exactly one of the raw values; anything else is no channel.
    static std::optional<Channel> fromRaw(const QString& raw);

    // The channel's name where it is written down, the same in both languages: "call", "whatsapp",
    // "message" or "telegram" (the keys of korvalo-load's statistics and of the load's diagnostic
    // map).
    QString rawValue() const;
    QString title() const;
    Symbol icon() const;

    Value value;
};

// Statistics of one key or one person on one channel.
struct ChannelStat {
    std::optional<Date> first;
    std::optional<Date> last;
    std::optional<bool> lastOutgoing;
    qint64 count = 0;
    double seconds = 0;
    YearCounts perYear;

    // Folds another statistic of the same channel into this one.
    void merge(const ChannelStat& other);
};

struct PersonNumber {
    QString number;
    QString label;
    std::optional<Date> created;
    bool bulk = false;

    bool operator==(const PersonNumber&) const = default;
};

// What is known of the day a person was added to Contacts.
struct AddedInfo {
    enum Kind { exact, before, unknown };
    Kind kind = unknown;
    Date date = 0; // meaningful for exact and before
};

struct Person;

// The date-added filter of the people list.
struct AddedFilter {
    enum Kind { any, d30, y1, uncertain, year };
    Kind kind = any;
    int yearValue = 0; // for year

    static AddedFilter ofYear(int y) { return AddedFilter{year, y}; }
    bool operator==(const AddedFilter& o) const { return kind == o.kind && (kind != year || yearValue == o.yearValue); }
    QString title() const;
    bool matches(const Person& person, Date now = Dates::now()) const;
};

// One row of the people list: a contact, or a number the sources show but Contacts lacks.
struct Person {
    QString id;
    QString name;
    QString org;
    QList<PersonNumber> numbers;
    QStringList emails;
    std::optional<Date> created;
    bool createdBulk = false;
    bool inContacts = false;
    QString contactUID;
    std::map<Channel::Value, ChannelStat> stats;
    QStringList cardUIDs;

    AddedInfo added() const;
    std::optional<Date> addedExact() const;
    std::optional<Date> addedSort() const;
    QString displayName() const;
    std::optional<Date> lastContact() const;
    std::optional<Channel> lastChannel() const;
    std::optional<Date> firstContact() const;
    std::optional<Channel> firstChannel() const;
    qint64 total() const;
    qint64 recentCount() const;
    std::optional<int> firstYear() const;

    // The statistic of a channel, or none.
    const ChannelStat* stat(Channel c) const;
};
