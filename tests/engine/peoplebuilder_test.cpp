/*
 * Runs PeopleBuilder::build on contacts and calls made in memory and checks the people, source
 * cards and diagnostics it leaves behind. Small makers produce entries, call records and chat
 * loads; Build gathers them, and run() passes them on together with chat readers that each test
 * can replace. Inputs, including flags already set on the result, must be in place before run(),
 * because the checks read the same result object afterwards. Both tests force the language first,
 * since one compares a card's English wording.
 */
#include "engine/archivestore.h"
#include "engine/contactkeys.h"
#include "engine/lang.h"
#include "engine/peoplebuilder.h"
#include "engine/phonekey.h"
#include "engine/text.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

namespace {

using State = SourceStatus::State;
using Action = SourceStatus::Action;

const Date kNow = Fixtures::date("2025-03-15T12:00:00Z");

// The key is derived from the number through PhoneKey, while call() takes a finished key. That is
// how an entry for "0532 111 22 33" meets a call keyed 5321112233.
PhoneEntry entry(const QString& name, const QString& number, const QString& uid = {},
                 std::optional<Date> created = std::nullopt, std::optional<Date> modified = std::nullopt,
                 const QString& org = {})
{
    PhoneEntry e;
    e.key = PhoneKey::make(number);
    e.number = number;
    e.label = QStringLiteral("mobile");
    e.name = name;
    e.created = created;
    e.modified = modified;
    e.uid = uid;
    e.org = org;
    return e;
}

CallRecord call(const QString& key, Date date, bool outgoing = false, double duration = 0,
                std::optional<QString> name = std::nullopt, const QString& raw = {})
{
    CallRecord c;
    c.key = key;
    c.raw = raw;
    c.date = date;
    c.duration = duration;
    c.outgoing = outgoing;
    c.callName = std::move(name);
    return c;
}

// The whole count goes into the one given year, so the caller has to pass a year that agrees with
// last.
ChannelStat chat(Date last, bool out, qint64 count, int year)
{
    ChannelStat s;
    s.first = last - 1000;
    s.last = last;
    s.lastOutgoing = out;
    s.count = count;
    s.perYear[year] = count;
    return s;
}

ChatLoad chatLoad(const QString& id, QHash<QString, ChannelStat> stats, QHash<QString, QString> hints = {})
{
    ChatLoad load;
    load.stats = std::move(stats);
    load.hints = std::move(hints);
    load.status.id = id;
    load.status.state = State::ok;
    // Counted from load.stats because the parameter has already been moved from.
    load.diag.insert(QStringLiteral("sohbet"), qint64(load.stats.size()));
    return load;
}

// One build with fixed chat readers and a fixed present moment.
struct Build {
    // Both input and output: values set here before run(), such as needsAccess, are seen by the
    // build.
    LoadResult result;
    QList<PhoneEntry> contacts;
    QList<CallRecord> calls;
    QHash<QString, QString> resolved;
    QSet<QString> bulkDates;  // ISO texts of dates the load calls bulk
    // Not owned. A test that sets it keeps the store alive until run() has returned; null builds
    // without stored data.
    ArchiveStore* archive = nullptr;
    // Both default readers succeed with no chats, so a test replaces only the source it is about.
    PeopleBuilder::Surroundings around{[] { return chatLoad(QStringLiteral("whatsapp"), {}); },
                                       [] { return chatLoad(QStringLiteral("messages"), {}); }, kNow};

    LoadResult& run()
    {
        const auto isBulk = [this](const std::optional<Date>& d) { return d && bulkDates.contains(Dates::isoUTC(*d)); };
        PeopleBuilder::build(result, contacts, calls, resolved, isBulk, archive, around);
        return result;
    }
    const Person& person(const QString& id) const
    {
        for (const Person& p : result.people)
            if (p.id == id)
                return p;
        ADD_FAILURE() << "no person " << id.toStdString();
        static const Person none;
        return none;
    }
    bool has(const QString& id) const
    {
        return std::any_of(result.people.cbegin(), result.people.cend(), [&](const Person& p) { return p.id == id; });
    }
};

QStringList cardIDs(const LoadResult& r)
{
    QStringList ids;
    for (const SourceStatus& s : r.sources)
        ids.append(s.id);
    return ids;
}

// A missing id records a failure but does not stop the test. The empty static gives the returned
// reference something to point at.
const SourceStatus& card(const LoadResult& r, const QString& id)
{
    for (const SourceStatus& s : r.sources)
        if (s.id == id)
            return s;
    ADD_FAILURE() << "no card " << id.toStdString();
    static const SourceStatus none;
    return none;
}

}  // namespace

TEST(PeopleBuilder, CardsWithOneNameInAnyCaseAreOnePerson)
{
    Lang::forceForTesting(false);
    Build b;
    const Date d1 = Fixtures::date("2024-05-01T10:00:00Z");
    // Three spellings of one name are mixed with two unnamed cards. Uid A occurs twice and the
    // last entry has no creation date, so merging has to drop the duplicate uid and still find the
    // earliest date.
    b.contacts = {entry(QStringLiteral("Ayşe Yılmaz"), QStringLiteral("0532 111 22 33"), QStringLiteral("B"), d1, {},
                        QStringLiteral("Ayşe Yılmaz")),
                  entry(QStringLiteral("(no name)"), QStringLiteral("0555 000 00 01"), QStringLiteral("U1")),
                  entry(QStringLiteral("AYŞE YILMAZ"), QStringLiteral("0533 444 55 66"), QStringLiteral("A"), d1 - 10, {},
                        QStringLiteral("Acme")),
                  entry(QStringLiteral("(no name)"), QStringLiteral("0555 000 00 02"), QStringLiteral("U2")),
                  entry(QStringLiteral("ayşe yılmaz"), QStringLiteral("ayse@example.com"), QStringLiteral("A"))};
    b.contacts[1].name = PhoneEntry::unnamed();
    b.contacts[3].name = PhoneEntry::unnamed();
    // One call for each of the two numbers: 60 + 30 gives the 90 seconds expected below, and the
    // later call is incoming, so lastOutgoing must be false.
    b.calls = {call(QStringLiteral("5321112233"), d1 + 100, true, 60), call(QStringLiteral("5334445566"), d1 + 200, false, 30)};
    b.around.messages = [] {
        // This chat can reach the person only through the e-mail entry, not through a phone
        // number.
        return chatLoad(QStringLiteral("messages"), {{QStringLiteral("mail:ayse@example.com"), chat(kNow - 50, true, 4, 2025)}});
    };
    b.run();

    // Stops the test on a wrong size, as the lines below index into the list.
    ASSERT_EQ(b.result.people.size(), 3);
    const Person& ayse = b.result.people[0];
    EXPECT_EQ(ayse.id, QStringLiteral("ad:") + Text::lowerIdentity(QStringLiteral("Ayşe Yılmaz")));
    EXPECT_EQ(ayse.name, QStringLiteral("Ayşe Yılmaz"));
    EXPECT_EQ(ayse.org, QStringLiteral("Acme"));  // the first entry's organisation is only its name
    ASSERT_EQ(ayse.numbers.size(), 2);
    EXPECT_EQ(ayse.numbers[1].number, QStringLiteral("0533 444 55 66"));
    EXPECT_EQ(ayse.emails, QStringList{QStringLiteral("ayse@example.com")});
    EXPECT_EQ(ayse.created, d1 - 10);
    // The main uid comes from the first entry, B, while cardUIDs is expected in sorted order, A
    // before B.
    EXPECT_EQ(ayse.contactUID, QStringLiteral("B"));
    EXPECT_EQ(ayse.cardUIDs, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    ASSERT_TRUE(ayse.stat(Channel::call));
    EXPECT_EQ(ayse.stat(Channel::call)->count, 2);
    EXPECT_EQ(ayse.stat(Channel::call)->seconds, 90);
    EXPECT_EQ(ayse.stat(Channel::call)->lastOutgoing, false);
    ASSERT_TRUE(ayse.stat(Channel::message));
    EXPECT_EQ(ayse.stat(Channel::message)->count, 4);
    // A source without chats leaves no statistic at all, not one with a zero count.
    EXPECT_FALSE(ayse.stat(Channel::whatsapp));

    // Cards without a name stay apart, in the order of their first entry.
    EXPECT_EQ(b.result.people[1].id, QStringLiteral("uid:U1"));
    EXPECT_EQ(b.result.people[2].id, QStringLiteral("uid:U2"));
    EXPECT_EQ(b.result.people[2].name, PhoneEntry::unnamed());
    EXPECT_TRUE(b.result.people[2].stats.empty());
}

TEST(PeopleBuilder, MissingAccessGivesThreeDeniedCardsAndReadsNoChatSource)
{
    Lang::forceForTesting(false);
    Fixtures::Scratch scratch;
    // Declared after scratch so that the store is destroyed before the directory holding its file.
    ArchiveStore archive(scratch.path(QStringLiteral("arsiv.sqlite")));
    // The row uses Ali's own number, so a missing Telegram statistic later cannot be put down to a
    // failed match.
    archive.replaceChatStats(QStringLiteral("telegram"),
                             {ChatYearRow{QStringLiteral("5321112233"), 2024, 3, kNow - 100, true}}, ChatImportSummary());
    archive.setCleanup({QStringLiteral("ad:ali")}, true);

    Build b;
    b.archive = &archive;
    b.result.needsAccess = true;
    b.result.matchStats.insert(QStringLiteral("kept"), 1);
    // Both readers fail the test if they are called at all, which proves more than checking that
    // their data is absent.
    b.around.whatsApp = [] {
        ADD_FAILURE() << "WhatsApp read without access";
        return ChatLoad();
    };
    b.around.messages = [] {
        ADD_FAILURE() << "Messages read without access";
        return ChatLoad();
    };
    b.contacts = {entry(QStringLiteral("Ali"), QStringLiteral("0532 111 22 33"), QStringLiteral("A"), kNow - 10)};
    b.calls = {call(QStringLiteral("5321112233"), kNow - 500, true, 12)};
    b.run();

    // The comparison covers order as well as content: the access card comes first, and no chat
    // card may appear.
    EXPECT_EQ(cardIDs(b.result), (QStringList{QStringLiteral("fda"), QStringLiteral("contacts"), QStringLiteral("calls")}));
    for (const SourceStatus& s : b.result.sources)
        EXPECT_EQ(s.state, State::denied) << s.id.toStdString();
    EXPECT_EQ(card(b.result, QStringLiteral("fda")).action, Action::fullDiskAccess);
    EXPECT_EQ(card(b.result, QStringLiteral("contacts")).action, Action::none);
    EXPECT_EQ(card(b.result, QStringLiteral("calls")).detail, QStringLiteral("Waiting for permission."));
    // No per-source diagnostics may be added without access, yet the entry stored before the build
    // has to survive.
    for (const QString& key : b.result.matchStats.keys())
        EXPECT_FALSE(key.startsWith(QLatin1String("kaynak_"))) << key.toStdString();
    EXPECT_TRUE(b.result.matchStats.contains(QStringLiteral("kept")));

    // The calls still count, the stored Telegram statistics do not, the user's lists still apply.
    ASSERT_EQ(b.result.people.size(), 1);
    const Person& ali = b.result.people[0];
    EXPECT_EQ(ali.stat(Channel::call)->count, 1);
    EXPECT_FALSE(ali.stat(Channel::telegram));
    EXPECT_EQ(b.result.cleanup, QSet<QString>{QStringLiteral("ad:ali")});
}
