/*
 * Works out what is known of a person from the statistics kept per channel, and names and merges
 * those statistics. First and last contact, totals and years are not stored but computed from the
 * map on each call, so they follow any change to it. The date added goes through Person::added,
 * whose verdict of exact, before or unknown decides what addedExact and the list filter accept.
 * Missing dates are empty optionals, which the comparisons skip.
 */
#include "engine/records/people.h"

#include "core/lang.h"
#include "core/rawvalue.h"

// The CSV export writes its channel columns in this order under a fixed header, so a change here
// has to be made there as well.
const std::array<Channel, 4> Channel::allCases = {Channel::call, Channel::whatsapp, Channel::message,
                                                  Channel::telegram};

std::optional<Channel> Channel::fromRaw(const QString& raw)
{
    return fromRawValue(allCases, raw);
}

QString Channel::rawValue() const
{
    switch (value) {
    case call: return QStringLiteral("call");
    case whatsapp: return QStringLiteral("whatsapp");
    case message: return QStringLiteral("message");
    case telegram: return QStringLiteral("telegram");
    }
    return {};
}

QString Channel::title() const
{
    switch (value) {
    case call: return L("Arama", "Calls");
    case whatsapp: return QStringLiteral("WhatsApp");
    case message: return L("Mesajlar", "Messages");
    case telegram: return QStringLiteral("Telegram");
    }
    return {};
}

Symbol Channel::icon() const
{
    switch (value) {
    case call: return Symbol::phoneFill;
    case whatsapp: return Symbol::bubbleLeftAndBubbleRightFill;
    case message: return Symbol::messageFill;
    case telegram: return Symbol::paperplaneFill;
    }
    return {};
}

void ChannelStat::merge(const ChannelStat& other)
{
    if (other.first && (!first || *other.first < *first))
        first = other.first;
    // The direction belongs to the latest contact, so it moves together with the date. On equal
    // dates the present one stays.
    if (other.last && (!last || *other.last > *last)) {
        last = other.last;
        lastOutgoing = other.lastOutgoing;
    }
    count += other.count;
    seconds += other.seconds;
    // The return ends the merge early, so steps for further fields belong above this point.
    if (perYear.isEmpty()) {
        perYear = other.perYear;
        return;
    }
    for (auto it = other.perYear.cbegin(); it != other.perYear.cend(); ++it)
        perYear[it.key()] += it.value();
}

QString AddedFilter::title() const
{
    switch (kind) {
    case any: return L("Eklenme: tümü", "Added: any time");
    case d30: return L("Son 30 günde eklenen", "Added in the last 30 days");
    case y1: return L("Son 1 yılda eklenen", "Added in the last year");
    case uncertain: return L("Eklenme günü kesin değil", "Date added is uncertain");
    case year:
        return L(QString::number(yearValue) + QStringLiteral(" yılında eklenen"),
                 QStringLiteral("Added in ") + QString::number(yearValue));
    }
    return {};
}

bool AddedFilter::matches(const Person& person, Date now) const
{
    const AddedInfo a = person.added();
    switch (kind) {
    case any: return true;
    // 2592000 seconds are 30 days of 86400, and the 31536000 below are 365 days. A date exactly on
    // the limit still matches.
    case d30: return a.kind == AddedInfo::exact && a.date >= now - 2592000.0;
    case y1: return a.kind == AddedInfo::exact && a.date >= now - 31536000.0;
    case year: {
        // The list tests every person against the filter on each change: the year boundaries are
        // kept rather than every date converted to local time.
        thread_local Dates::LocalYears years;
        return a.kind == AddedInfo::exact && years.of(a.date) == yearValue;
    }
    // Takes contacts with a bulk date or none at all; people outside Contacts are left out,
    // although their date is unknown too.
    case uncertain: return person.inContacts && !person.addedExact();
    }
    return false;
}

AddedInfo Person::added() const
{
    if (inContacts && created)
        return AddedInfo{createdBulk ? AddedInfo::before : AddedInfo::exact, *created};
    return AddedInfo{};
}

std::optional<Date> Person::addedExact() const
{
    const AddedInfo a = added();
    return a.kind == AddedInfo::exact ? std::optional<Date>(a.date) : std::nullopt;
}

std::optional<Date> Person::addedSort() const
{
    // Keeps bulk dates, unlike addedExact, so those contacts can still be sorted by date.
    return inContacts ? created : std::nullopt;
}

QString Person::displayName() const
{
    if (!name.isEmpty())
        return name;
    if (!numbers.isEmpty())
        return numbers.first().number;
    if (!emails.isEmpty())
        return emails.first();
    return QStringLiteral("?");
}

std::optional<Date> Person::lastContact() const
{
    std::optional<Date> best;
    for (const auto& [c, s] : stats)
        if (s.last && (!best || *s.last > *best))
            best = s.last;
    return best;
}

std::optional<Channel> Person::lastChannel() const
{
    std::optional<Date> best;
    std::optional<Channel> channel;
    // The map runs in enum order and only a later date replaces the best, so when a call and a
    // message share the latest date, the call is named.
    for (const auto& [c, s] : stats)
        if (s.last && (!best || *s.last > *best)) {
            best = s.last;
            channel = Channel(c);
        }
    return channel;
}

std::optional<Date> Person::firstContact() const
{
    std::optional<Date> best;
    for (const auto& [c, s] : stats)
        if (s.first && (!best || *s.first < *best))
            best = s.first;
    return best;
}

std::optional<Channel> Person::firstChannel() const
{
    std::optional<Date> best;
    std::optional<Channel> channel;
    for (const auto& [c, s] : stats)
        if (s.first && (!best || *s.first < *best)) {
            best = s.first;
            channel = Channel(c);
        }
    return channel;
}

qint64 Person::total() const
{
    qint64 sum = 0;
    for (const auto& [c, s] : stats)
        sum += s.count;
    return sum;
}

qint64 Person::recentCount() const
{
    // Two calendar years, not the last 24 months: in January the current one has hardly begun.
    const int y = Dates::currentYear();
    qint64 sum = 0;
    for (const auto& [c, s] : stats)
        sum += s.perYear.value(y) + s.perYear.value(y - 1);
    return sum;
}

std::optional<int> Person::firstYear() const
{
    std::optional<int> best;
    // Years filed with a count of zero are passed over: with 2015 at 0 and 2018 at 4, the answer
    // is 2018.
    for (const auto& [c, s] : stats)
        for (auto it = s.perYear.cbegin(); it != s.perYear.cend(); ++it)
            if (it.value() >= 1 && (!best || it.key() < *best))
                best = it.key();
    return best;
}

const ChannelStat* Person::stat(Channel c) const
{
    const auto it = stats.find(c.value);
    // The pointer leads into the map and holds only as long as that entry does.
    return it == stats.end() ? nullptr : &it->second;
}
