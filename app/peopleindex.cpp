/*
 * Turns a list of people into parallel tables once, so that the pane lists can be worked out again
 * cheaply as time passes or flags change. A person's position in that list is the key shared by
 * the tables, and positions_ leads from an id to it. setCleanup() and apply() change flags in
 * place, and panes() reads them together with the stored dates. protectionChange() only works out
 * a difference; it takes effect once handed to apply().
 */
#include "app/peopleindex.h"

#include "core/lang.h"
#include "engine/model/protection.h"

#include <QCollator>

#include <algorithm>
#include <limits>

namespace {

constexpr double day = 86400.0;

// Composing comes after lowercasing, so a letter written as base plus combining mark equals its
// single-character form: "U" with U+0308 gives the same "ü" as "Ü".
QString searchForm(const QString& text)
{
    return text.toLower().normalized(QString::NormalizationForm_C);
}

// Walks whole code points, so a digit outside the 16-bit range isn't split into surrogates. "+90
// (532) 1" becomes "905321"; text without numbers gives an empty string.
QString numericCharacters(const QString& text)
{
    QString out;
    for (char32_t c : text.toUcs4())
        if (QChar::isNumber(c))
            out.append(QChar::fromUcs4(c));
    return out;
}

// Adds this calendar year and the one before over all channels: for 2024, the counts of 2023 and
// 2024. The result therefore depends on the year, which is why panes() may have to work it out
// again.
qint64 recentCount(const Person& p, int year)
{
    qint64 sum = 0;
    for (const auto& [channel, stat] : p.stats)
        sum += stat.perYear.value(year) + stat.perYear.value(year - 1);
    return sum;
}

// Local midnight, to agree with the local year that panes() derives from now.
Date startOfYear(int year)
{
    return Dates::fromDateTime(QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::LocalTime));
}

} // namespace

PeopleIndex::PeopleIndex(const QList<Person>& people, const QSet<QString>& cleanup, const QSet<QString>& protectedIDs,
                         Date now)
    : year_(Dates::localYear(now))
{
    const size_t n = size_t(people.size());
    facts_.resize(n);
    channels_.resize(n);
    addedSort_.resize(n);
    total_.resize(n);
    searchName_.reserve(n);
    searchOrg_.reserve(n);
    numberDigits_.reserve(n);
    nameKeys_.reserve(n);
    keys_.resize(n);
    ids_.reserve(n);
    positions_.reserve(qsizetype(n));

    QCollator collator(Lang::locale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    Dates::LocalYears years;
    QSet<int> addedYears;

    // Each pass fills index i of the resized tables and appends one entry to the reserved ones, so
    // no path may skip an append or later positions would shift.
    for (qsizetype i = 0; i < people.size(); ++i) {
        const Person& p = people[i];
        Facts& f = facts_[size_t(i)];
        ChannelFacts& c = channels_[size_t(i)];
        qint64 total = 0;
        for (const auto& [channel, stat] : p.stats) {
            // The channel's number is its bit in an 8-bit mask, so it must stay below 8: channel 2
            // gives 4.
            const quint8 bit = quint8(1u << channel);
            if (stat.last) {
                c.last[channel] = *stat.last;
                c.lastMask |= bit;
                // f.last ends up as the latest date over all channels. The flag is tested first
                // because f.last means nothing until one date has been stored.
                if (!f.is(hasLast) || *stat.last > f.last) {
                    f.last = *stat.last;
                    f.flags |= hasLast;
                }
            }
            if (stat.count > 0)
                c.countedMask |= bit;
            total += stat.count;
        }
        total_[size_t(i)] = total;
        f.recent = recentCount(p, year_);
        if (const auto exact = p.addedExact()) {
            f.addedExact = *exact;
            f.flags |= hasAdded;
            addedYears.insert(years.of(*exact));
        }
        addedSort_[size_t(i)] = p.addedSort();
        // Keys are recorded for contacts only, so the protection lookups below can't reach anyone
        // else. holders_ is the reverse of keys_: it finds everyone who shares a key.
        if (p.inContacts) {
            f.flags |= inContacts;
            ++inContactsCount_;
            const QSet<QString> keys = Protection::keys(p);
            keys_[size_t(i)] = QStringList(keys.cbegin(), keys.cend());
            for (const QString& k : keys)
                holders_[k].append(i);
        }
        if (protectedIDs.contains(p.id))
            f.flags |= isProtected;
        if (cleanup.contains(p.id))
            f.flags |= onCleanup;

        searchName_.push_back(searchForm(p.name));
        searchOrg_.push_back(searchForm(p.org));
        QStringList digits;
        digits.reserve(p.numbers.size());
        for (const PersonNumber& number : p.numbers)
            digits.append(numericCharacters(number.number));
        numberDigits_.push_back(std::move(digits));
        nameKeys_.push_back(collator.sortKey(p.displayName()));
        ids_.push_back(p.id);
        positions_.insert(p.id, i);
    }
    // The set has removed repeated years; sorting puts the newest first.
    addedYears_ = QList<int>(addedYears.cbegin(), addedYears.cend());
    std::sort(addedYears_.begin(), addedYears_.end(), std::greater<int>());
}

void PeopleIndex::setCleanup(const QSet<QString>& ids, bool on)
{
    for (const QString& id : ids) {
        const qsizetype i = position(id);
        if (i < 0)
            continue;
        // The casts bring the result back to eight bits after integer promotion. Setting a flag
        // that is already set, or clearing one that isn't, changes nothing.
        quint8& flags = facts_[size_t(i)].flags;
        flags = on ? quint8(flags | onCleanup) : quint8(flags & ~onCleanup);
    }
}

// Collects the union of the keys; unknown ids and people outside the contacts add nothing.
QSet<QString> PeopleIndex::protectionKeys(const QSet<QString>& ids) const
{
    QSet<QString> out;
    for (const QString& id : ids) {
        const qsizetype i = position(id);
        if (i >= 0 && facts_[size_t(i)].is(inContacts))
            for (const QString& k : keys_[size_t(i)])
                out.insert(k);
    }
    return out;
}

// changedKeys only chooses whom to look at again, while protectedKeys must be the complete set
// after the change. Someone with keys A and B stays protected when A is dropped but B remains. The
// stored flags aren't touched here.
PeopleIndex::ProtectionChange PeopleIndex::protectionChange(const QSet<QString>& changedKeys,
                                                            const QSet<QString>& protectedKeys) const
{
    ProtectionChange change;
    for (const QString& key : changedKeys) {
        const auto it = holders_.constFind(key);
        if (it == holders_.cend())
            continue;
        for (qsizetype i : *it) {
            const QStringList& keys = keys_[size_t(i)];
            const bool now =
                std::any_of(keys.cbegin(), keys.cend(), [&](const QString& k) { return protectedKeys.contains(k); });
            // Comparing with the stored flag reports real changes only.
            if (now != facts_[size_t(i)].is(isProtected))
                (now ? change.gained : change.lost).insert(ids_[size_t(i)]);
        }
    }
    return change;
}

// The ids must belong to this index, as those from protectionChange() do, because the result of
// position() is used unchecked.
void PeopleIndex::apply(const ProtectionChange& change)
{
    for (const QString& id : change.gained)
        facts_[size_t(position(id))].flags |= isProtected;
    for (const QString& id : change.lost)
        facts_[size_t(position(id))].flags &= quint8(~isProtected);
}

PaneLists PeopleIndex::panes(Date now, int candidateYears, const QList<Person>& people) const
{
    PaneLists out;
    out.candidateYears = candidateYears;
    out.computedAt = now;
    const Date d30 = now - 2592000.0;
    const Date d90 = now - 7776000.0;
    const Date d365 = now - 31536000.0;
    // A year counts as 365 days, leap days ignored: 2 candidate years reach back 730 days.
    const Date dC = now + double(candidateYears) * -365.0 * day;
    // Every rule compares a date with now minus a fixed span: the answer can change only once now
    // passes that date plus the span. The earliest such instant bounds how long the lists hold; the
    // recent counts hold until the next calendar year.
    const int year = Dates::localYear(now);
    // The stored counts belong to year_. After a year change they are worked out from people,
    // which must be in the order the index was built from; if its size differs, the stored counts
    // are used.
    const bool recount = year != year_ && people.size() == size();
    Date until = startOfYear(year + 1);
    const auto bound = [&until](Date when) { until = std::min(until, when); };
    const Date candidateSpan = now - dC;

    auto& m = out.members;
    m[Pane::all].reserve(inContactsCount_);
    for (qsizetype i = 0; i < size(); ++i) {
        const Facts& f = facts_[size_t(i)];
        const bool prot = f.is(isProtected);
        if (f.is(onCleanup) && !prot)
            m[Pane::cleanup].append(i);
        if (prot)
            m[Pane::protectedPane].append(i);
        // Comes before the contacts test, so people outside the contacts can be listed as added
        // too. Someone added 80 days ago leaves the list in 10 days, which bounds the validity.
        if (f.is(hasAdded)) {
            if (f.addedExact >= d90) {
                m[Pane::added].append(i);
                bound(f.addedExact + 7776000.0);
            }
        }
        // People outside the contacts stop here and reach none of the panes below.
        if (!f.is(inContacts)) {
            m[Pane::unknown].append(i);
            continue;
        }
        m[Pane::all].append(i);
        // Twenty or more over the two calendar years.
        if ((recount ? recentCount(people[i], year) : f.recent) > 19)
            m[Pane::frequent].append(i);
        // Without a last date nothing here can expire, so no bound is needed.
        if (!f.is(hasLast)) {
            if (!prot) {
                m[Pane::candidates].append(i);
                m[Pane::never].append(i);
            }
            continue;
        }
        if (f.last >= d30) {
            m[Pane::recent].append(i);
            bound(f.last + 2592000.0);
        }
        if (prot)
            continue;
        // A person not yet old enough becomes a candidate once the span has passed, so that
        // instant is a bound; one already past the limit stays past it as now advances.
        if (f.last < dC)
            m[Pane::candidates].append(i);
        else
            bound(f.last + candidateSpan);
        if (f.last < d365)
            m[Pane::silent].append(i);
        else
            bound(f.last + 31536000.0);
    }
    // A second's margin against rounding: at worst the lists are worked out once more than needed.
    out.validUntil = until - 1.0;
    return out;
}
