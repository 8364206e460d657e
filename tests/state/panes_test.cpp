#include "core/lang.h"
#include "engine/records/protection.h"
#include "state/publishedresult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>

namespace {

constexpr double day = 86400.0;

// Mid-June, far from a new year in any time zone.
const Date now = Dates::fromDateTime(QDateTime(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC));

Person contact(const QString& name)
{
    Person p;
    p.id = QStringLiteral("ad:") + name;
    p.name = name;
    p.inContacts = true;
    return p;
}

Person number(const QString& digits)
{
    Person p;
    p.id = QStringLiteral("no:") + digits;
    p.numbers.append(PersonNumber{digits, {}, std::nullopt, false});
    return p;
}

// One contact on the call channel, `ago` seconds before now, with `recent` contacts this year.
Person contacted(Person p, double ago, qint64 recent = 1)
{
    ChannelStat s;
    s.first = s.last = now - ago;
    s.count = recent;
    s.perYear[2025] = recent;
    p.stats[Channel::call] = s;
    return p;
}

Person added(Person p, double ago, bool bulk)
{
    p.created = now - ago;
    p.createdBulk = bulk;
    return p;
}

struct Fixture {
    LoadResult result;
    PublishedResult published;

    explicit Fixture(QList<Person> people, QSet<QString> cleanup = {}, QSet<QString> protectedKeys = {})
    {
        result.people = std::move(people);
        result.protectedKeys = std::move(protectedKeys);
        result.protectedIDs = Protection::ids(result.people, result.protectedKeys);
        result.cleanup = std::move(cleanup);
        // Names collate as on a Turkish system.
        published = PublishedResult(result, PeopleIndex(result.people, result.cleanup, result.protectedIDs, now,
                                                        QLocale(QLocale::Turkish, QLocale::Turkey)));
    }

    QSet<Pane::Value> panesOf(const QString& id, Date at = now, int years = 2) const
    {
        const qsizetype i = published.index().position(id);
        QSet<Pane::Value> out;
        for (Pane p : Pane::allCases)
            if (published.members(p, at, years).contains(i))
                out.insert(p);
        return out;
    }
    QStringList members(Pane pane, Date at = now, int years = 2) const
    {
        QStringList out;
        for (qsizetype i : published.members(pane, at, years))
            out.append(published.result().people[i].id);
        EXPECT_EQ(published.counts(at, years)[pane], out.size()) << pane.rawValue().toStdString();
        return out;
    }
};

using P = Pane;
QSet<Pane::Value> panes(std::initializer_list<Pane::Value> list)
{
    return QSet<Pane::Value>(list.begin(), list.end());
}

} // namespace

TEST(PaneMembership, Boundaries)
{
    struct Case {
        Person person;
        QSet<Pane::Value> expected;
    };
    Person protectedOne = contact(QStringLiteral("korunan"));
    protectedOne.numbers.append(PersonNumber{QStringLiteral("05321234567"), {}, std::nullopt, false});
    const QList<Case> cases = {
        {contact(QStringLiteral("never")), panes({P::all, P::candidates, P::never})},
        {contacted(contact(QStringLiteral("d30")), 30 * day), panes({P::all, P::recent})},
        {contacted(contact(QStringLiteral("d30+1")), 30 * day + 1), panes({P::all})},
        {contacted(contact(QStringLiteral("twenty")), 100 * day, 20), panes({P::all, P::frequent})},
        {contacted(contact(QStringLiteral("nineteen")), 100 * day, 19), panes({P::all})},
        {contacted(contact(QStringLiteral("d365")), 365 * day), panes({P::all})},
        {contacted(contact(QStringLiteral("d365+1")), 365 * day + 1), panes({P::all, P::silent})},
        {contacted(contact(QStringLiteral("d730")), 730 * day), panes({P::all, P::silent})},
        {contacted(contact(QStringLiteral("d730+1")), 730 * day + 1), panes({P::all, P::candidates, P::silent})},
        {contacted(contact(QStringLiteral("future")), -5 * day), panes({P::all, P::recent})},
        {added(contact(QStringLiteral("added90")), 90 * day, false),
         panes({P::all, P::added, P::candidates, P::never})},
        {added(contact(QStringLiteral("added90+1")), 90 * day + 1, false), panes({P::all, P::candidates, P::never})},
        {added(contact(QStringLiteral("bulk10")), 10 * day, true), panes({P::all, P::candidates, P::never})},
        {protectedOne, panes({P::all, P::protectedPane})},
        {number(QStringLiteral("5551234567")), panes({P::cleanup, P::unknown})},
        {contacted(number(QStringLiteral("5559876543")), 400 * day), panes({P::unknown})},
    };
    QList<Person> people;
    for (const Case& c : cases)
        people.append(c.person);
    // The protected person stays on the stored cleanup list and still never shows there.
    const Fixture f(people, {QStringLiteral("ad:korunan"), QStringLiteral("no:5551234567")},
                    {QStringLiteral("5321234567")});
    for (const Case& c : cases)
        EXPECT_EQ(f.panesOf(c.person.id), c.expected) << c.person.id.toStdString();
    for (Pane p : {P::duplicates, P::sources, P::backups, P::settings, P::about})
        EXPECT_TRUE(f.members(p).isEmpty()) << p.rawValue().toStdString();
    // Only exact dates give years; the bulk-synced card's year is not offered.
    EXPECT_EQ(f.published.index().addedYears(), QList<int>{2025});
}

TEST(PaneMembership, CandidateAge)
{
    const Fixture f({contact(QStringLiteral("never")), contacted(contact(QStringLiteral("d400")), 400 * day),
                     contacted(contact(QStringLiteral("d730+1")), 730 * day + 1),
                     contacted(contact(QStringLiteral("d1100")), 1100 * day)});
    // A stored age of 4 reads as 2 before it gets here: the limit is 730 days.
    EXPECT_EQ(f.members(P::candidates, now, 2),
              (QStringList{QStringLiteral("ad:never"), QStringLiteral("ad:d730+1"), QStringLiteral("ad:d1100")}));
    EXPECT_EQ(f.members(P::candidates, now, 3), (QStringList{QStringLiteral("ad:never"), QStringLiteral("ad:d1100")}));
    // With one year the candidates are exactly the never and the silent panes together.
    QStringList union_ = f.members(P::never) + f.members(P::silent);
    union_.sort();
    QStringList candidates = f.members(P::candidates, now, 1);
    candidates.sort();
    EXPECT_EQ(candidates, union_);
}

TEST(PaneMembership, EmptyResult)
{
    const Fixture f({});
    for (Pane p : Pane::allCases)
        EXPECT_TRUE(f.members(p).isEmpty());
    EXPECT_TRUE(f.published.index().addedYears().isEmpty());
    const PublishedResult nothing;
    EXPECT_TRUE(nothing.members(P::all, now, 2).isEmpty());
    EXPECT_EQ(nothing.counts(now, 2)[P::all], 0);
}

// The lists are kept between calls; time alone must still move people across the boundaries, and
// a clock set back must not leave the later answer standing.
TEST(PaneMembership, TimeMovesPeopleWithoutANewResult)
{
    const Fixture f({contacted(contact(QStringLiteral("a")), 29 * day),
                     contacted(contact(QStringLiteral("b")), 364 * day),
                     added(contact(QStringLiteral("c")), 89 * day, false)});
    EXPECT_EQ(f.members(P::recent), QStringList{QStringLiteral("ad:a")});
    EXPECT_TRUE(f.members(P::silent).isEmpty());
    EXPECT_EQ(f.members(P::added), QStringList{QStringLiteral("ad:c")});
    const Date later = now + 2 * day;
    EXPECT_TRUE(f.members(P::recent, later).isEmpty());
    EXPECT_EQ(f.members(P::silent, later), QStringList{QStringLiteral("ad:b")});
    EXPECT_TRUE(f.members(P::added, later).isEmpty());
    EXPECT_EQ(f.members(P::recent), QStringList{QStringLiteral("ad:a")});
    EXPECT_EQ(f.members(P::recent, now + day - 1), QStringList{QStringLiteral("ad:a")});
    EXPECT_TRUE(f.members(P::recent, now + day + 1).isEmpty());
}

// Recent counts are this calendar year and the one before: a new year drops the oldest of them.
TEST(PaneMembership, FrequentFollowsTheCalendarYear)
{
    Person p = contacted(contact(QStringLiteral("f")), 200 * day, 0);
    p.stats[Channel::call].perYear = {{2024, 10}, {2025, 10}};
    p.stats[Channel::call].count = 20;
    const Fixture f({p});
    EXPECT_EQ(f.members(P::frequent), QStringList{QStringLiteral("ad:f")});
    const Date nextYear = Dates::fromDateTime(QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC));
    EXPECT_TRUE(f.members(P::frequent, nextYear).isEmpty());
}

TEST(PublishedResult, CleanupNeverTakesProtectedPeople)
{
    Person a = contact(QStringLiteral("a"));
    a.numbers.append(PersonNumber{QStringLiteral("0532 111 22 33"), {}, std::nullopt, false});
    Fixture f({a, contact(QStringLiteral("b")), number(QStringLiteral("5550001111"))}, {},
              {QStringLiteral("5321112233")});
    EXPECT_TRUE(f.published.cleanupCandidates({QStringLiteral("ad:a")}).isEmpty());
    f.published.addCleanup({QStringLiteral("ad:a"), QStringLiteral("ad:b"), QStringLiteral("no:5550001111")});
    EXPECT_EQ(f.published.result().cleanup, (QSet<QString>{QStringLiteral("ad:b"), QStringLiteral("no:5550001111")}));
    EXPECT_EQ(f.members(P::cleanup), (QStringList{QStringLiteral("ad:b"), QStringLiteral("no:5550001111")}));
    f.published.removeCleanup({QStringLiteral("ad:b"), QStringLiteral("ad:nobody")});
    EXPECT_EQ(f.members(P::cleanup), QStringList{QStringLiteral("no:5550001111")});
}

// Protection is stored by matching key: protecting one of two contacts that share a number
// protects both, and both leave the cleanup list; taking it back frees both.
TEST(PublishedResult, ProtectionFollowsSharedKeys)
{
    Person a = contact(QStringLiteral("a"));
    a.numbers.append(PersonNumber{QStringLiteral("+90 532 123 45 67"), {}, std::nullopt, false});
    Person b = contact(QStringLiteral("b"));
    b.numbers.append(PersonNumber{QStringLiteral("0532 123 4567"), {}, std::nullopt, false});
    b.emails.append(QStringLiteral("b@example.com"));
    Person c = contact(QStringLiteral("c")); // no number: its key is its id
    Fixture f({a, b, c, number(QStringLiteral("5321234567"))},
              {QStringLiteral("ad:a"), QStringLiteral("ad:b"), QStringLiteral("ad:c")});

    const QSet<QString> keys = f.published.protectionKeys({QStringLiteral("ad:a"), QStringLiteral("no:5321234567")});
    EXPECT_EQ(keys, QSet<QString>{QStringLiteral("5321234567")}); // the number outside Contacts adds nothing
    EXPECT_EQ(f.published.cleanupAfterProtecting(keys, true),
              (QSet<QString>{QStringLiteral("ad:a"), QStringLiteral("ad:b")}));
    f.published.setProtected(keys, true);
    EXPECT_EQ(f.published.result().protectedIDs, (QSet<QString>{QStringLiteral("ad:a"), QStringLiteral("ad:b")}));
    EXPECT_EQ(f.published.result().cleanup, QSet<QString>{QStringLiteral("ad:c")});
    EXPECT_EQ(f.members(P::protectedPane), (QStringList{QStringLiteral("ad:a"), QStringLiteral("ad:b")}));

    const QSet<QString> cKeys = f.published.protectionKeys({QStringLiteral("ad:c")});
    EXPECT_EQ(cKeys, QSet<QString>{QStringLiteral("id:ad:c")});
    f.published.setProtected(cKeys, true);
    EXPECT_TRUE(f.published.result().cleanup.isEmpty());

    // b keeps its own e-mail key out of it: removing a's number frees both a and b.
    f.published.setProtected(f.published.protectionKeys({QStringLiteral("ad:b")}), false);
    EXPECT_EQ(f.published.result().protectedIDs, QSet<QString>{QStringLiteral("ad:c")});
    EXPECT_EQ(f.published.result().protectedIDs,
              Protection::ids(f.published.result().people, f.published.result().protectedKeys));
    EXPECT_EQ(f.members(P::protectedPane), QStringList{QStringLiteral("ad:c")});
}

// What the people list's search, filters and sorts read, worked out once per load.
TEST(PeopleIndex, ListValues)
{
    Lang::set(true);
    Person a = contact(QStringLiteral("ÇİÇEK Yılmaz"));
    a.org = QStringLiteral("Kalite Ltd.");
    a.numbers.append(PersonNumber{QStringLiteral("+90 (532) 123 45 67"), {}, std::nullopt, false});
    a.numbers.append(PersonNumber{QStringLiteral("\u0660\u0665\u0663\u0662"), {}, std::nullopt, false});
    a = added(contacted(a, 3 * day, 4), 20 * day, true);
    ChannelStat wa;
    wa.last = now - day;
    a.stats[Channel::whatsapp] = wa; // a date but no count
    const Person b = contact(QStringLiteral("cem"));
    const Person c = contact(QStringLiteral("Dilek"));
    const Fixture f({a, b, c});
    const PeopleIndex& index = f.published.index();

    // Lower-cased without the dot above that "İ" leaves after its "i", and the dotless ı an i: the
    // capital I of "YILMAZ" lower-cases to an i.
    EXPECT_EQ(index.searchName(0), QStringLiteral("çiçek yilmaz"));
    EXPECT_EQ(index.searchOrg(0), QStringLiteral("kalite ltd."));
    EXPECT_EQ(index.numberDigits(0), QStringLiteral("905321234567\n\u0660\u0665\u0663\u0662"));
    EXPECT_EQ(index.total(0), 4);
    EXPECT_EQ(index.addedSort(0), now - 20 * day); // bulk dates still sort
    EXPECT_FALSE(index.facts(0).is(PeopleIndex::hasAdded));
    const PeopleIndex::ChannelFacts& ch = index.channels(0);
    EXPECT_EQ(ch.countedMask, 1u << Channel::call);
    EXPECT_EQ(ch.lastMask, (1u << Channel::call) | (1u << Channel::whatsapp));
    EXPECT_EQ(ch.last[Channel::whatsapp], now - day);
    EXPECT_EQ(index.facts(0).last, now - day);
    // Turkish order, letter case ignored: cem < ÇİÇEK < Dilek.
    EXPECT_LT(index.nameRank(1), index.nameRank(0));
    EXPECT_LT(index.nameRank(0), index.nameRank(2));
    EXPECT_EQ(index.position(QStringLiteral("ad:Dilek")), 2);
    EXPECT_EQ(index.position(QStringLiteral("ad:nobody")), -1);
    EXPECT_EQ(index.inContactsCount(), 3);
}

// The counts come from dates kept in order, the members from a pass over everyone: on random
// people, at many instants and ages, before and after list changes, they agree.
TEST(PaneMembership, CountsAgreeWithMembers)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pct(0, 99);
    std::uniform_real_distribution<double> ago(-10 * day, 1500 * day);
    QList<Person> people;
    QSet<QString> cleanup, keys;
    for (int i = 0; i < 400; ++i) {
        Person p = pct(rng) < 70 ? contact(QStringLiteral("p%1").arg(i))
                                 : number(QStringLiteral("55500%1").arg(i, 5, 10, QLatin1Char('0')));
        p.numbers.append(
            PersonNumber{QStringLiteral("0532%1").arg(i % 150, 7, 10, QLatin1Char('0')), {}, std::nullopt, false});
        if (pct(rng) < 70)
            p = contacted(p, std::round(ago(rng) / day) * day + (pct(rng) < 50 ? 0 : 1), pct(rng) < 20 ? 25 : 3);
        if (pct(rng) < 50)
            p = added(p, std::round(ago(rng) / day) * day, pct(rng) < 20);
        if (pct(rng) < 15)
            cleanup.insert(p.id);
        if (p.inContacts && pct(rng) < 10)
            keys.unite(Protection::keys(p));
        people.append(p);
    }
    Fixture f(people, cleanup, keys);
    auto check = [&](const char* when) {
        for (int years : {1, 2, 3, 5})
            for (double shift : {0.0, 30 * day, 90 * day, 365 * day + 1, 731 * day})
                for (Pane p : Pane::allCases)
                    EXPECT_EQ(f.published.counts(now + shift, years)[p],
                              f.published.members(p, now + shift, years).size())
                        << when << " " << p.rawValue().toStdString() << " +" << shift / day << "d, " << years << "y";
    };
    check("as loaded");
    QSet<QString> some;
    for (int i = 0; i < people.size(); i += 7)
        some.insert(people[i].id);
    f.published.addCleanup(some);
    f.published.setProtected(f.published.protectionKeys(some), true);
    check("after protecting");
    f.published.setProtected(keys, false);
    f.published.removeCleanup(cleanup);
    check("after unprotecting");
}
