/*
 * Digests the people of a load into arrays that share one position per person, then answers how
 * many people a pane has and who they are. The constructor gathers the facts; later changes to the
 * cleanup and protection flags go through mark(), which keeps the derived totals in step. A
 * protection change takes two steps: protectionChange() finds who is affected and apply() writes
 * it. counts() works from totals and sorted dates, members() from a pass over each person, so a
 * rule changed in one must be changed in the other. Methods that take `people` expect the list the
 * index was built from, in the same order.
 */
#include "state/peopleindex.h"

#include "core/lang.h"
#include "engine/records/protection.h"

#include <QCollator>

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

// Seconds, the unit of Date here: the fixed spans further down are 30, 90 and 365 of these days.
constexpr double day = 86400.0;

// Adds up the given calendar year and the one before it over the person's channels; a year without
// an entry adds 0. With 5 calls in 2025, 7 in 2024 and 3 messages in 2025, the sum for 2025 is 15.
qint64 recentCount(const Person& p, int year)
{
    qint64 sum = 0;
    for (const auto& [channel, stat] : p.stats)
        sum += stat.perYear.value(year) + stat.perYear.value(year - 1);
    return sum;
}

Date startOfYear(int year)
{
    return Dates::fromDateTime(QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::LocalTime));
}

} // namespace

// Names and the typed text must both pass through here before they are compared. Composing to NFC
// makes "c" with a combining cedilla equal to the single letter "ç".
QString PeopleIndex::searchForm(const QString& text)
{
    QString out = text.toLower().normalized(QString::NormalizationForm_C);
    // Turkish writes the capital of "ı" as "I", which lower-cases to "i": the dotless and the
    // dotted i are one letter here, as in the ids, so that "YILMAZ" finds "Yılmaz" and "yilmaz"
    // does too.
    out.replace(QChar(0x0131), QLatin1Char('i'));
    // "İ" lower-cases to "i" and a combining dot above, which no letter absorbs: without the dot,
    // "ismail" finds "İsmail" and "İSMAİL" finds "ismail". Any other dot above stays.
    for (qsizetype at = out.indexOf(QChar(0x0307)); at >= 0; at = out.indexOf(QChar(0x0307), at)) {
        // After a removal the next character has moved to `at`, so the search goes on from the
        // same place. A dot that stays must be stepped over, or the loop would find it for ever.
        if (at > 0 && out[at - 1] == QLatin1Char('i'))
            out.remove(at, 1);
        else
            ++at;
    }
    return out;
}

// Works on whole code points, so a digit stored as a surrogate pair is kept too. Characters are
// filtered, not converted: "+90 (532) 1" becomes "905321", and digits of other scripts stay as
// they are.
QString PeopleIndex::numericCharacters(const QString& text)
{
    QString out;
    for (char32_t c : text.toUcs4())
        if (QChar::isNumber(c))
            out.append(QChar::fromUcs4(c));
    return out;
}

// `now` serves only to fix the year of the recent counts; the date limits are worked out anew by
// each query. `collation` decides the order of the names.
PeopleIndex::PeopleIndex(const QList<Person>& people, const QSet<QString>& cleanup, const QSet<QString>& protectedIDs,
                         Date now, const QLocale& collation)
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
    std::vector<QCollatorSortKey> nameKeys;
    nameKeys.reserve(n);
    ids_.reserve(n);
    positions_.reserve(qsizetype(n));
    holders_.reserve(qsizetype(n));

    QCollator collator(collation);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    Dates::LocalYears years;
    QSet<int> addedYears;

    for (qsizetype i = 0; i < people.size(); ++i) {
        const Person& p = people[i];
        Facts& f = facts_[size_t(i)];
        ChannelFacts& c = channels_[size_t(i)];
        qint64 total = 0;
        for (const auto& [channel, stat] : p.stats) {
            // The masks have eight bits, so a channel's number must stay below 8. Date and count
            // are noted separately, because a channel may have one without the other.
            const quint8 bit = quint8(1u << channel);
            if (stat.last) {
                c.last[channel] = *stat.last;
                c.lastMask |= bit;
                // The flag is tested first because f.last means nothing until a date has been
                // stored. Afterwards f.last is the latest date over the channels.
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
        if (p.inContacts) {
            f.flags |= inContacts;
            ++inContactsCount_;
            // A key may belong to several people and a person may have several keys, so each pair
            // is an entry of its own. People outside Contacts are not entered.
            for (const QString& k : Protection::keys(p))
                holders_.insert(k, i);
        }
        // Each person in Contacts goes either into the dated list or into the never contacted, so
        // the two add up to inContactsCount_. Protected people are included; counts() takes them
        // off later.
        if (p.inContacts) {
            if (f.is(hasLast))
                lastInContacts_.push_back(f.last);
            else
                ++neverContacted_;
            if (f.recent > 19)
                ++frequent_;
        }
        // Being in Contacts is not asked here, and classify() does not ask it for this pane
        // either.
        if (f.is(hasAdded))
            addedExact_.push_back(f.addedExact);
        // The flags go through mark() and are not set directly, so that cleanupShown_ and
        // protected_ are built by the same code that later updates them.
        mark(i, isProtected, protectedIDs.contains(p.id));
        mark(i, onCleanup, cleanup.contains(p.id));

        searchName_.push_back(searchForm(p.name));
        searchOrg_.push_back(searchForm(p.org));
        QString digits;
        for (const PersonNumber& number : p.numbers) {
            // The line break keeps numbers apart: "532" and "100" are stored so that a search for
            // "21" does not match across the boundary.
            if (!digits.isEmpty())
                digits.append(QLatin1Char('\n'));
            digits.append(numericCharacters(number.number));
        }
        numberDigits_.push_back(std::move(digits));
        // The key is computed once per person, so the sort compares ready keys instead of
        // collating two names at each step.
        nameKeys.push_back(collator.sortKey(p.displayName()));
        ids_.push_back(p.id);
        positions_.insert(p.id, i);
    }
    std::vector<qint32> byName(n);
    std::iota(byName.begin(), byName.end(), 0);
    std::sort(byName.begin(), byName.end(),
              [&](qint32 a, qint32 b) { return nameKeys[size_t(a)].compare(nameKeys[size_t(b)]) < 0; });
    nameRank_.resize(n);
    qint32 rank = 0;
    // Names that collate as equal share a rank: "Ali", "ali" and "Zeki" get 0, 0 and 1. The sort
    // leaves equal names in no particular order, and the shared rank hides that.
    for (size_t k = 0; k < n; ++k) {
        if (k > 0 && nameKeys[size_t(byName[k - 1])].compare(nameKeys[size_t(byName[k])]) < 0)
            ++rank;
        nameRank_[size_t(byName[k])] = rank;
    }
    // counts() runs binary searches on both lists, which give wrong numbers unless the lists are
    // sorted.
    std::sort(lastInContacts_.begin(), lastInContacts_.end());
    std::sort(addedExact_.begin(), addedExact_.end());
    addedYears_ = QList<int>(addedYears.cbegin(), addedYears.cend());
    std::sort(addedYears_.begin(), addedYears_.end(), std::greater<int>());
}

// Setting a flag to the value it has changes nothing, so repeated calls cannot count a person
// twice. cleanupShown_ moves by the difference between before and after: protecting someone on the
// cleanup list gives 0 - 1, and lifting the protection gives the 1 back. `i` must be a valid
// position.
void PeopleIndex::mark(qsizetype i, Flag flag, bool on)
{
    Facts& f = facts_[size_t(i)];
    if (f.is(flag) == on)
        return;
    const bool shownBefore = f.is(onCleanup) && !f.is(isProtected);
    f.flags = on ? quint8(f.flags | flag) : quint8(f.flags & ~flag);
    const bool shown = f.is(onCleanup) && !f.is(isProtected);
    cleanupShown_ += qsizetype(shown) - qsizetype(shownBefore);
    if (flag == isProtected) {
        if (on)
            protected_.insert(i);
        else
            protected_.remove(i);
    }
}

// Ids that are not in this index are passed over.
void PeopleIndex::setCleanup(const QSet<QString>& ids, bool on)
{
    for (const QString& id : ids)
        if (const qsizetype i = position(id); i >= 0)
            mark(i, onCleanup, on);
}

// Only people in Contacts contribute keys, as in holders_; unknown ids add nothing.
QSet<QString> PeopleIndex::protectionKeys(const QSet<QString>& ids, const QList<Person>& people) const
{
    QSet<QString> out;
    for (const QString& id : ids) {
        const qsizetype i = position(id);
        if (i >= 0 && facts_[size_t(i)].is(inContacts))
            out.unite(Protection::keys(people[i]));
    }
    return out;
}

// Looks only at the holders of a changed key and alters nothing. `protectedKeys` is the set as it
// stands after the change: a changed key is just the reason to look, and the answer comes from the
// whole set, compared with the flag held so far.
PeopleIndex::ProtectionChange PeopleIndex::protectionChange(const QSet<QString>& changedKeys,
                                                            const QSet<QString>& protectedKeys,
                                                            const QList<Person>& people) const
{
    ProtectionChange change;
    for (const QString& key : changedKeys) {
        const auto [first, last] = holders_.equal_range(key);
        for (auto it = first; it != last; ++it) {
            const qsizetype i = it.value();
            const bool now = Protection::isProtected(people[i], protectedKeys);
            if (now != facts_[size_t(i)].is(isProtected))
                (now ? change.gained : change.lost).insert(ids_[size_t(i)]);
        }
    }
    return change;
}

// Takes a change made by this same index. Its ids come from ids_, so position() finds them and the
// result is not checked.
void PeopleIndex::apply(const ProtectionChange& change)
{
    for (const QString& id : change.gained)
        mark(position(id), isProtected, true);
    for (const QString& id : change.lost)
        mark(position(id), isProtected, false);
}

// Hands `visit` each position with a mask of the panes that person belongs to, and returns how
// long these answers hold.
template <typename Visit>
PaneValidity PeopleIndex::classify(Date now, int candidateYears, const QList<Person>& people, Visit&& visit) const
{
    const Date d30 = now - 2592000.0;
    const Date d90 = now - 7776000.0;
    const Date d365 = now - 31536000.0;
    const Date dC = now + double(candidateYears) * -365.0 * day;
    const Date candidateSpan = now - dC;
    const int year = Dates::localYear(now);
    // The stored recent counts belong to year_. In another year they are summed again from
    // `people`, but only if the list has the expected length; otherwise the stored ones are used,
    // since people[i] might not exist.
    const bool recount = year != year_ && people.size() == size();
    constexpr Date never = std::numeric_limits<Date>::infinity();

    // Every rule compares a date with now minus a fixed span, so a person's answer can change only
    // once now passes that date plus the span; the earliest such instant bounds how long the
    // answer holds. The recent counts hold until the next calendar year.
    Date until = startOfYear(year + 1);
    for (qsizetype i = 0; i < size(); ++i) {
        const Facts& f = facts_[size_t(i)];
        const bool in = f.is(inContacts);
        const bool dated = f.is(hasLast);
        const bool prot = f.is(isProtected);
        const bool open = in && !prot; // may be a candidate, never contacted or silent
        const bool recent = in && dated && f.last >= d30;
        const bool added = f.is(hasAdded) && f.addedExact >= d90;
        const bool candidate = open && (!dated || f.last < dC);
        const bool silent = open && dated && f.last < d365;
        const bool frequent = in && (recount ? recentCount(people[i], year) : f.recent) > 19;
        // The bit number is the pane's enum value. An undated, unprotected contact with no other
        // trait gets all, candidates and never: 1 + 16 + 32 = 49. The duplicates and the panes
        // with screens of their own have no bit.
        const quint32 panes = quint32(in) << Pane::all | quint32(recent) << Pane::recent |
                              quint32(frequent) << Pane::frequent | quint32(added) << Pane::added |
                              quint32(candidate) << Pane::candidates | quint32(open && !dated) << Pane::never |
                              quint32(silent) << Pane::silent | quint32(f.is(onCleanup) && !prot) << Pane::cleanup |
                              quint32(prot) << Pane::protectedPane | quint32(!in) << Pane::unknown;
        visit(i, panes);
        // Only answers that can still change add a limit. Someone last contacted 10 days ago stops
        // being recent in 20 days and turns silent in 355, so the 20 days count; someone already
        // silent stays so as time passes.
        until = std::min(until, added ? f.addedExact + 7776000.0 : never);
        until = std::min(until, recent ? f.last + 2592000.0 : never);
        until = std::min(until, open && dated && !candidate ? f.last + candidateSpan : never);
        until = std::min(until, open && dated && !silent ? f.last + 31536000.0 : never);
    }
    // A millisecond's margin against rounding (a date's last bit is far smaller): at worst the
    // answer is worked out once more than needed.
    return PaneValidity{candidateYears, now, until - 0.001};
}

// Gives the numbers classify() would lead to, but visits only the protected people, except when
// the year has changed.
PaneCounts PeopleIndex::counts(Date now, int candidateYears, const QList<Person>& people) const
{
    const Date d30 = now - 2592000.0;
    const Date d90 = now - 7776000.0;
    const Date d365 = now - 31536000.0;
    const Date dC = now + double(candidateYears) * -365.0 * day;
    // Counts the dates strictly before the limit: for 10, 20, 30 and the limit 20 it gives 1. A
    // date exactly on the limit is therefore still recent or added and not yet silent, as in
    // classify().
    const auto before = [](const std::vector<Date>& sorted, Date limit) {
        return qsizetype(std::lower_bound(sorted.begin(), sorted.end(), limit) - sorted.begin());
    };
    const qsizetype dated = qsizetype(lastInContacts_.size());

    // The protected people leave the candidates, the never contacted and the silent.
    qsizetype protectedNever = 0, protectedCandidates = 0, protectedSilent = 0;
    for (qsizetype i : protected_) {
        const Facts& f = facts_[size_t(i)];
        // People outside Contacts can be protected too, but they were never in the totals being
        // reduced.
        if (!f.is(inContacts))
            continue;
        if (!f.is(hasLast)) {
            ++protectedNever;
            ++protectedCandidates;
            continue;
        }
        protectedCandidates += f.last < dC;
        protectedSilent += f.last < d365;
    }

    // Starts from zeros: the panes not set below stay at 0, and the frequent sum adds onto its
    // zero.
    PaneCounts out{};
    out[Pane::all] = inContactsCount_;
    out[Pane::recent] = dated - before(lastInContacts_, d30);
    out[Pane::added] = qsizetype(addedExact_.size()) - before(addedExact_, d90);
    // With 20 never contacted, 30 last contacted before dC and 4 protected among those 50, the
    // result is 46.
    out[Pane::candidates] = neverContacted_ + before(lastInContacts_, dC) - protectedCandidates;
    out[Pane::never] = neverContacted_ - protectedNever;
    out[Pane::silent] = before(lastInContacts_, d365) - protectedSilent;
    out[Pane::cleanup] = cleanupShown_;
    out[Pane::protectedPane] = protected_.size();
    out[Pane::unknown] = size() - inContactsCount_;
    const int year = Dates::localYear(now);
    // The same fallback as in classify(): a list of another length gets the stored count.
    if (year == year_ || people.size() != size()) {
        out[Pane::frequent] = frequent_;
    } else {
        for (qsizetype i = 0; i < size(); ++i)
            out[Pane::frequent] += facts_[size_t(i)].is(inContacts) && recentCount(people[i], year) > 19;
    }
    return out;
}

// Positions come out in the order of `people`, not by name.
void PeopleIndex::members(Pane pane, Date now, int candidateYears, const QList<Person>& people, PaneMembers& out) const
{
    out.positions.clear();
    const quint32 bit = 1u << pane;
    // classify() fills out.positions while it runs; the assignment then replaces only the
    // PaneValidity part of `out` and leaves the positions in place.
    static_cast<PaneValidity&>(out) = classify(now, candidateYears, people, [&out, bit](qsizetype i, quint32 panes) {
        if (panes & bit)
            out.positions.append(i);
    });
}
