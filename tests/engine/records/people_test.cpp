/*
 * Checks the values that contact records are built from: per-channel statistics, year counts, a
 * person's derived members, the filter on when a contact was added, and the keys that mark a
 * person as protected. Small helpers build the inputs, with dates given as plain second counts.
 * The tests then call the members directly and compare exact results, without files or databases.
 * The interface language is shared state, so a test that compares titles sets it just before it
 * reads them.
 */
#include "core/lang.h"
#include "engine/records/people.h"
#include "engine/records/protection.h"
#include "engine/records/records.h"

#include <gtest/gtest.h>

namespace {

// Noon keeps the moment well away from midnight, so the calendar day and year stay the ones asked
// for.
Date at(int y, int m, int d)
{
    return Dates::fromDateTime(QDateTime(QDate(y, m, d), QTime(12, 0)));
}

// Leaves `seconds` at its default. A test that needs a duration sets the field on the result.
ChannelStat stat(std::optional<Date> first, std::optional<Date> last, std::optional<bool> out, qint64 count,
                 YearCounts perYear = {})
{
    ChannelStat s;
    s.first = first;
    s.last = last;
    s.lastOutgoing = out;
    s.count = count;
    s.perYear = perYear;
    return s;
}

// The id is derived from the name, so "Ali" becomes "ad:ali" and two contacts of one name would
// share an id. The result counts as being in Contacts; tests of people outside build a `Person` by
// hand.
Person contact(const QString& name, std::optional<Date> created = std::nullopt, bool bulk = false)
{
    Person p;
    p.id = QStringLiteral("ad:") + name.toLower();
    p.name = name;
    p.inContacts = true;
    p.created = created;
    p.createdBulk = bulk;
    return p;
}

} // namespace

TEST(Channel, RawValuesAndOrder)
{
    // Stops the test on a wrong size, because index 3 is read below.
    ASSERT_EQ(Channel::allCases.size(), 4u);
    EXPECT_EQ(Channel::allCases[0].rawValue(), QStringLiteral("call"));
    EXPECT_EQ(Channel::allCases[3].rawValue(), QStringLiteral("telegram"));
    EXPECT_EQ(Channel::fromRaw(QStringLiteral("whatsapp")), Channel(Channel::whatsapp));
    // Raw values match exactly: another letter case or a longer word gives no channel rather than
    // a near match.
    EXPECT_FALSE(Channel::fromRaw(QStringLiteral("Call")));
    EXPECT_FALSE(Channel::fromRaw(QStringLiteral("calls")));
    Lang::set(true);
    EXPECT_EQ(Channel(Channel::call).title(), QStringLiteral("Arama"));
    EXPECT_EQ(Channel(Channel::telegram).title(), QStringLiteral("Telegram"));
}

TEST(ChannelStat, Merge)
{
    // Equal dates: the receiver keeps its own first, last and direction.
    ChannelStat a = stat(100, 200, true, 1, {{2023, 2}});
    // Counts add up as 1 + 2 = 3, and years add up one by one: 2023 becomes 2 + 3 = 5, while 2024
    // is new and taken over as 1.
    a.merge(stat(100, 200, false, 2, {{2023, 3}, {2024, 1}}));
    EXPECT_EQ(a.first, 100);
    EXPECT_EQ(a.last, 200);
    EXPECT_EQ(a.lastOutgoing, true);
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(a.perYear, (YearCounts{{2023, 5}, {2024, 1}}));

    // Into an empty statistic: everything copied.
    ChannelStat e;
    ChannelStat s = stat(50, 300, false, 4);
    s.seconds = 12.5;
    e.merge(s);
    EXPECT_EQ(e.first, 50);
    EXPECT_EQ(e.last, 300);
    EXPECT_EQ(e.lastOutgoing, false);
    EXPECT_EQ(e.count, 4);
    EXPECT_EQ(e.seconds, 12.5);

    // A later last brings its direction, also an absent one; a direction without a date changes nothing.
    e.merge(stat(std::nullopt, std::nullopt, true, 0));
    EXPECT_EQ(e.lastOutgoing, false);
    // 10 is earlier than 50 and 400 later than 300, so both ends move. The direction belongs to
    // the last date, so the old `false` must go even though nothing replaces it.
    e.merge(stat(10, 400, std::nullopt, 1));
    EXPECT_EQ(e.first, 10);
    EXPECT_EQ(e.last, 400);
    // Asks whether the optional is empty. An optional holding `false` would fail here.
    EXPECT_FALSE(e.lastOutgoing);

    // Years taken whole into an empty statistic are its own: a change to one leaves the other.
    ChannelStat taker;
    taker.merge(a);
    taker.merge(stat(100, 200, false, 1, {{2025, 1}}));
    // 2023 was copied as 5 and becomes 6 here, while `a` must still hold 5.
    ++taker.perYear[2023];
    EXPECT_EQ(taker.perYear, (YearCounts{{2023, 6}, {2024, 1}, {2025, 1}}));
    EXPECT_EQ(a.perYear, (YearCounts{{2023, 5}, {2024, 1}}));
}

// Years come out in calendar order whatever order they were counted in; a year not counted is 0.
TEST(YearCounts, KeepsYearsInOrder)
{
    YearCounts y;
    // `++` on a year not yet present starts from 0, so 2024, met three times, ends at 3 and 2019
    // at 2.
    for (const int year : {2024, 2019, 2026, 2019, 2001, 2024, 2024})
        ++y[year];
    y.insert(2030, 7);
    QList<std::pair<int, qint64>> seen;
    for (auto it = y.cbegin(); it != y.cend(); ++it)
        seen.append({it.key(), it.value()});
    EXPECT_EQ(seen, (QList<std::pair<int, qint64>>{{2001, 1}, {2019, 2}, {2024, 3}, {2026, 1}, {2030, 7}}));
    EXPECT_EQ(y.firstKey(), 2001);
    EXPECT_EQ(y.lastKey(), 2030);
    EXPECT_EQ(y.value(2024), 3);
    EXPECT_EQ(y.value(2025), 0);
    EXPECT_FALSE(y.contains(2025));
    // Still five years: asking for 2025 with `value` and `contains` must not add it.
    EXPECT_EQ(y.size(), 5);
    EXPECT_EQ(y, (YearCounts{{2030, 7}, {2026, 1}, {2024, 3}, {2019, 2}, {2001, 1}}));
    EXPECT_TRUE(YearCounts().isEmpty());
}

// The shown name falls back step by step: name, first number, first address, then "?". The steps
// are added from the weakest up, so each check proves that the new one wins over those before. The
// organisation is set together with the address and must not be shown in its place.
TEST(Person, ComputedMembers)
{
    Person none = contact(QString());
    EXPECT_EQ(none.displayName(), QStringLiteral("?"));
    none.org = QStringLiteral("Acme");
    none.emails = {QStringLiteral("a@b.c")};
    EXPECT_EQ(none.displayName(), QStringLiteral("a@b.c"));
    none.numbers = {PersonNumber{QStringLiteral("0532"), {}, {}, false}};
    EXPECT_EQ(none.displayName(), QStringLiteral("0532"));
    EXPECT_FALSE(none.lastContact());
    EXPECT_FALSE(none.lastChannel());
    EXPECT_FALSE(none.firstContact());
    EXPECT_FALSE(none.firstChannel());
    EXPECT_FALSE(none.firstYear());
    EXPECT_EQ(none.total(), 0);
    EXPECT_EQ(none.recentCount(), 0);

    // Years are counted back from the current one, so the expectations don't age. The recent count
    // takes this year and the last, 2 + 1 = 3, and leaves out the 7 from two years ago.
    const int y = Dates::currentYear();
    Person p = contact(QStringLiteral("Ayşe"));
    p.stats[Channel::call] = stat(100, 500, true, 3, {{y, 2}, {y - 1, 1}});
    p.stats[Channel::whatsapp] = stat(50, 400, false, 7, {{y - 2, 7}});
    // No messages, yet a last date equal to that of the calls: it sets up the tie, and its 1999
    // with a count of 0 must not become the first year.
    p.stats[Channel::telegram] = stat(70, 500, false, 0, {{1999, 0}});
    EXPECT_EQ(p.lastContact(), 500);
    EXPECT_EQ(p.lastChannel(), Channel(Channel::call)); // tie: first in channel order
    EXPECT_EQ(p.firstContact(), 50);
    EXPECT_EQ(p.firstChannel(), Channel(Channel::whatsapp));
    EXPECT_EQ(p.total(), 10);
    EXPECT_EQ(p.recentCount(), 3);
    EXPECT_EQ(p.firstYear(), y - 2); // zero counts do not count
}

TEST(AddedFilter, Matches)
{
    const Date now = at(2025, 6, 15);
    // 30 days are 30 * 86400 = 2592000 seconds. The limit itself still matches, and one second
    // more does not.
    Person exact30 = contact(QStringLiteral("A"), now - 2592000.0);
    Person exact31 = contact(QStringLiteral("B"), now - 2592001.0);
    // Created ten seconds ago, but marked as bulk: the date says when a batch arrived, so it
    // matches neither the periods nor its own year.
    Person bulk = contact(QStringLiteral("C"), now - 10, true);
    Person undated = contact(QStringLiteral("D"));
    Person outside;
    outside.id = QStringLiteral("no:5321234567");
    outside.created = now; // ignored: not in Contacts

    const AddedFilter d30{AddedFilter::d30}, y1{AddedFilter::y1}, unc{AddedFilter::uncertain}, any{AddedFilter::any};
    EXPECT_TRUE(d30.matches(exact30, now));
    EXPECT_FALSE(d30.matches(exact31, now));
    EXPECT_TRUE(y1.matches(exact31, now));
    EXPECT_TRUE(AddedFilter::ofYear(2025).matches(exact30, now));
    EXPECT_FALSE(AddedFilter::ofYear(2024).matches(exact30, now));

    for (const Person* p : {&bulk, &undated}) {
        EXPECT_TRUE(unc.matches(*p, now));
        EXPECT_TRUE(any.matches(*p, now));
        EXPECT_FALSE(d30.matches(*p, now));
        EXPECT_FALSE(y1.matches(*p, now));
        EXPECT_FALSE(AddedFilter::ofYear(2025).matches(*p, now));
    }
    // A bulk date still serves for sorting and is shown as an upper limit, whereas a missing date,
    // or a person outside Contacts, gives `unknown`.
    EXPECT_EQ(bulk.added().kind, AddedInfo::before);
    EXPECT_EQ(bulk.addedSort(), now - 10);
    EXPECT_EQ(undated.added().kind, AddedInfo::unknown);
    EXPECT_EQ(outside.added().kind, AddedInfo::unknown);
    EXPECT_FALSE(outside.addedSort());
    // Uncertain is a statement about contacts only, so a person outside Contacts matches nothing
    // but `any` here.
    EXPECT_FALSE(unc.matches(outside, now));
    EXPECT_TRUE(any.matches(outside, now));

    EXPECT_EQ(AddedFilter::ofYear(2024), AddedFilter::ofYear(2024));
    EXPECT_FALSE(AddedFilter::ofYear(2024) == AddedFilter::ofYear(2023));
    Lang::set(false);
    EXPECT_EQ(AddedFilter::ofYear(2024).title(), QStringLiteral("Added in 2024"));
    Lang::set(true);
    EXPECT_EQ(AddedFilter::ofYear(2024).title(), QStringLiteral("2024 yılında eklenen"));
}

TEST(Records, Defaults)
{
    const LoadResult r;
    EXPECT_TRUE(r.rows.isEmpty() && r.errors.isEmpty() && r.people.isEmpty() && r.cardUIDs.isEmpty());
    EXPECT_EQ(r.callCount, 0);
    EXPECT_FALSE(r.oldestCall || r.usedBackup || r.pendingBackup);
    EXPECT_FALSE(r.needsAccess || r.wrongPassword);

    Row row;
    EXPECT_EQ(row.thisYear(), 0);
    EXPECT_EQ(row.lastYear(), 0);
    Row called;
    // Even a call about 31 years before 2001 must sort above a row that has no call at all.
    called.lastCall = -1e9;
    EXPECT_LT(row.lastCallSort(), called.lastCallSort());

    // The id is the whole path and the folder only its last part, so equal folder names in two
    // places stay distinct.
    BackupStatus b{BackupInfo{QStringLiteral("/x/Backup/00008030-ABC"), {}, QStringLiteral("?"), {}, false}, {}};
    EXPECT_EQ(b.folder(), QStringLiteral("00008030-ABC"));
    EXPECT_EQ(b.id(), QStringLiteral("/x/Backup/00008030-ABC"));
    EXPECT_EQ(SourceStatus{}.action, SourceStatus::Action::none);
}

TEST(Protection, Keys)
{
    Person noDigits = contact(QStringLiteral("Nodigit"));
    noDigits.numbers = {PersonNumber{QStringLiteral("-"), {}, {}, false}};
    // A number without digits gives no key, so the person's id, prefixed with "id:", stands in.
    // Without it such a person could not be protected.
    EXPECT_EQ(Protection::keys(noDigits), QSet<QString>{QStringLiteral("id:ad:nodigit")});

    Person a = contact(QStringLiteral("Ali"));
    a.numbers = {PersonNumber{QStringLiteral("0532 123 45 67"), {}, {}, false},
                 PersonNumber{QStringLiteral("+90 532 123 4567"), {}, {}, false}};
    a.emails = {QStringLiteral("Ali@X.com")};
    // Both spellings of the number reduce to 5321234567 and so to one key, and the address is
    // lowercased. The id is not added when other keys exist.
    EXPECT_EQ(Protection::keys(a), (QSet<QString>{QStringLiteral("5321234567"), QStringLiteral("mail:ali@x.com")}));

    Person b = contact(QStringLiteral("Other"));
    b.emails = {QStringLiteral("ali@x.com")};
    Person outside;
    outside.id = QStringLiteral("no:5321234567");
    outside.numbers = {PersonNumber{QStringLiteral("+905321234567"), {}, {}, false}};

    const QSet<QString> stored = Protection::keys(a);
    EXPECT_TRUE(Protection::isProtected(b, stored));
    EXPECT_TRUE(Protection::isProtected(outside, stored));
    // `outside` is protected through its number but isn't listed: `ids` gives contacts only. `b`
    // is listed through the shared address alone, despite its different name.
    EXPECT_EQ(Protection::ids({a, b, outside, noDigits}, stored), (QSet<QString>{a.id, b.id}));
    EXPECT_TRUE(Protection::ids({a, b}, {}).isEmpty());
    EXPECT_FALSE(Protection::isProtected(a, {}));
    EXPECT_TRUE(Protection::isProtected(noDigits, Protection::keys(noDigits)));
}
