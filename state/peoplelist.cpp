/*
 * Narrows a pane's member positions down to those that pass a filter, and orders them. compute()
 * works out the search query, the age span and the date-added choice once, then runs the members
 * through the tests, reading the packed facts of the index; only the date-added test goes to the
 * Person itself. The survivors pass through sortBy() with a key picked by the effective sort.
 * Nothing is kept between calls. One position addresses the index, the people and the members
 * alike, so all three must come from the same load.
 */
#include "state/peoplelist.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace PeopleList {
namespace {

// The latest representable date of the sorts (people without a date added sort after everyone).
constexpr Date distantFuture = 63113904000.0;

// A tab is a control character in Unicode, not a space separator, so it needs its own test. A line
// feed is a control character too and fails both tests, which is why line breaks stay.
bool trimmed(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// The last-contact filter's span in seconds, none for the two without one.
std::optional<double> threshold(AgeFilter age)
{
    // The spans are fixed lengths of 182, 365 and 730 days, not calendar months or years.
    switch (age.value) {
    case AgeFilter::m6: return 15724800.0;
    case AgeFilter::y1: return 31536000.0;
    case AgeFilter::y2: return 63072000.0;
    case AgeFilter::any:
    case AgeFilter::never: return std::nullopt;
    }
    return std::nullopt;
}

bool passesSearch(const PeopleIndex& index, qsizetype i, const Query& q)
{
    if (index.searchName(i).contains(q.text) || index.searchOrg(i).contains(q.text))
        return true;
    // The digits come from the whole query: "ali 53" holds two and is looked up in names and
    // organisations only, while "ali 532" also finds any number containing 532.
    if (q.digits.size() < 3)
        return false;
    // The numbers' digits are kept one after another with a line feed between them.
    return index.numberDigits(i).contains(q.digits);
}

// Sorts positions by a date or count key with a strict test; equal keys keep their order.
template <typename Key, typename Before> void sortBy(QList<qsizetype>& positions, Key key, Before before)
{
    using K = decltype(key(qsizetype()));
    // Each key is worked out once, not at every comparison. The comparison looks at the key alone;
    // comparing whole pairs would order ties by position and lose the order they came in.
    std::vector<std::pair<K, qsizetype>> keyed;
    keyed.reserve(size_t(positions.size()));
    for (qsizetype i : positions)
        keyed.emplace_back(key(i), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const auto& a, const auto& b) { return before(a.first, b.first); });
    for (size_t n = 0; n < keyed.size(); ++n)
        positions[qsizetype(n)] = keyed[n].second;
}

} // namespace

Query query(const QString& search)
{
    // A search of blanks alone ends with begin equal to end and an empty text, which compute()
    // takes as no search.
    qsizetype begin = 0;
    qsizetype end = search.size();
    while (begin < end && trimmed(search[begin]))
        ++begin;
    while (end > begin && trimmed(search[end - 1]))
        --end;
    Query q;
    q.text = PeopleIndex::searchForm(search.mid(begin, end - begin));
    q.digits = PeopleIndex::numericCharacters(q.text);
    return q;
}

bool offersAddedFilter(Pane pane)
{
    return pane != Pane::unknown;
}

AddedFilter appliedAdded(const PeopleFilter& filter)
{
    return offersAddedFilter(filter.pane) ? filter.added : AddedFilter{};
}

PersonSort effectiveSort(Pane pane, PersonSort sort)
{
    // Both arms must be PersonSort: it and its enumerators convert into each other, so a bare
    // enumerator here would be ambiguous.
    return pane == Pane::added && sort == PersonSort::last ? PersonSort(PersonSort::createdNew) : sort;
}

QList<qsizetype> compute(const PeopleIndex& index, const QList<Person>& people, const QList<qsizetype>& members,
                         const PeopleFilter& filter, Date now)
{
    const Query q = query(filter.search);
    const std::optional<double> span = threshold(filter.age);
    const AddedFilter added = appliedAdded(filter);
    const bool addedTest = !(added == AddedFilter{});

    QList<qsizetype> kept;
    kept.reserve(members.size());
    for (qsizetype i : members) {
        const PeopleIndex::Facts& f = index.facts(i);
        std::optional<Date> last;
        if (filter.channel) {
            const PeopleIndex::ChannelFacts& c = index.channels(i);
            const quint8 bit = quint8(1u << filter.channel->value);
            // Without a count on the channel a person is dropped, except under the never filter,
            // which is looking for just such people.
            if (!(c.countedMask & bit) && filter.age != AgeFilter::never)
                continue;
            if (c.lastMask & bit)
                last = c.last[filter.channel->value];
        } else if (f.is(PeopleIndex::hasLast)) {
            last = f.last;
        }
        // Someone with no last contact counts as infinitely long ago and passes every span. The
        // limit is strict: a contact exactly 365 days old fails the one-year filter, one a second
        // older passes.
        if (span && !(last.value_or(Dates::distantPast) < now - *span))
            continue;
        if (filter.age == AgeFilter::never && last)
            continue;
        if (addedTest && !added.matches(people[i], now))
            continue;
        if (!q.text.isEmpty() && !passesSearch(index, i, q))
            continue;
        kept.append(i);
    }

    // Sorting takes the latest contact over all channels, even when the filter has picked one.
    const auto lastOf = [&](qsizetype i) {
        const PeopleIndex::Facts& f = index.facts(i);
        return f.is(PeopleIndex::hasLast) ? f.last : Dates::distantPast;
    };
    switch (effectiveSort(filter.pane, filter.sort).value) {
    case PersonSort::last: sortBy(kept, lastOf, std::greater<Date>()); break;
    case PersonSort::oldest: sortBy(kept, lastOf, std::less<Date>()); break;
    // A missing date becomes the earliest value in the descending order and the latest in the
    // ascending one, so people without a date stand at the end both ways.
    case PersonSort::createdNew:
        sortBy(
            kept, [&](qsizetype i) { return index.addedSort(i).value_or(Dates::distantPast); }, std::greater<Date>());
        break;
    case PersonSort::created:
        sortBy(
            kept, [&](qsizetype i) { return index.addedSort(i).value_or(distantFuture); }, std::less<Date>());
        break;
    case PersonSort::total:
        sortBy(
            kept, [&](qsizetype i) { return index.total(i); }, std::greater<qint64>());
        break;
    case PersonSort::name:
        sortBy(
            kept, [&](qsizetype i) { return index.nameRank(i); }, std::less<qint32>());
        break;
    }
    return kept;
}

} // namespace PeopleList
