/*
 * Runs PeopleBuilder::build on hand-made contacts, calls, chat readers and archive rows, and
 * checks the people, source cards, matching statistics and user lists it leaves in a LoadResult.
 * The Build struct holds the inputs; its run() passes them on, and person() and card() look up
 * what came out. ContactKeys, which matches numbers by their endings, is tested on its own as
 * well. Lang is shared state that outlives a test, so tests comparing translated texts set it
 * before the run that writes them. The last test replaces the hand-made lists with fixture
 * databases read through the real loaders.
 */
#include "core/lang.h"
#include "core/phonekey.h"
#include "core/text.h"
#include "engine/archive/archivestore.h"
#include "engine/people/peoplebuilder.h"
#include "engine/records/contactkeys.h"
#include "engine/sources/macreaders.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

namespace {

using State = SourceStatus::State;
using Action = SourceStatus::Action;

// The fixed present handed to the build, so age limits can be hit to the second without the real
// clock. Date arithmetic is in seconds: kNow - 86400 is one day earlier.
const Date kNow = Fixtures::date("2025-03-15T12:00:00Z");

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

// Unlike entry(), this takes the key as given and does not normalise it, so a test can pass a
// spelling such as 905321112233 that equals no contact key. With raw left out, the number shown
// for a person outside Contacts has to come from the key.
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

// The whole count goes under the one given year. The year is not worked out from last, so the
// caller chooses both, and first is simply 1000 seconds before last.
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

// Stands in for a chat reader that succeeded: stats and hints are keyed by the raw chat key,
// before any matching with contacts. The id becomes the id of the source card, so it must be the
// one the test later looks up.
ChatLoad chatLoad(const QString& id, QHash<QString, ChannelStat> stats, QHash<QString, QString> hints = {})
{
    ChatLoad load;
    load.stats = std::move(stats);
    load.hints = std::move(hints);
    load.status.id = id;
    load.status.state = State::ok;
    // Counts load.stats and not the parameter, which has already been moved from. The figure is
    // the number of raw keys, and a later test checks that the build leaves it alone.
    load.diag.insert(QStringLiteral("sohbet"), qint64(load.stats.size()));
    return load;
}

// One build with fixed chat readers and a fixed present moment.
struct Build {
    LoadResult result;
    QList<PhoneEntry> contacts;
    QList<CallRecord> calls;
    QHash<QString, QString> resolved;
    QSet<QString> bulkDates; // ISO texts of dates the load calls bulk
    // Null means there is no archive: the build then gives empty protected and cleanup sets and a
    // Telegram card in the missing state. When set, it points to a store owned by the test, which
    // must outlive run().
    ArchiveStore* archive = nullptr;
    // By default both readers succeed with no chats. A test replaces one or both before run(),
    // since the build calls them itself rather than taking finished data.
    PeopleBuilder::Surroundings around{[] { return chatLoad(QStringLiteral("whatsapp"), {}); },
                                       [] { return chatLoad(QStringLiteral("messages"), {}); }, kNow};

    // May be called again after inputs change. The same result object is passed each time, so
    // figures a test puts in it, such as callCount, stay for later runs, while the cards are
    // expected to be those of the latest run. References taken from person() or card() point into
    // this result, so fetch them again after another run.
    LoadResult& run()
    {
        // A missing date is never bulk; the check of d comes first because reading an empty
        // optional is undefined. Dates are compared by their ISO text, so the test must fill
        // bulkDates through the same Dates::isoUTC.
        const auto isBulk = [this](const std::optional<Date>& d) { return d && bulkDates.contains(Dates::isoUTC(*d)); };
        PeopleBuilder::build(result, contacts, calls, resolved, isBulk, archive, around);
        return result;
    }
    // A missing id records a failure but does not stop the test. The reference then goes to an
    // empty static Person, which outlives the call, so the caller can go on reading fields. Use
    // has() to check that somebody is absent, because this lookup would fail the test.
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

// Works like Build::person: the first card with the id, or a recorded failure and an empty static
// card. The reference belongs to the given result, so it is good only until the next run changes
// the sources.
const SourceStatus& card(const LoadResult& r, const QString& id)
{
    for (const SourceStatus& s : r.sources)
        if (s.id == id)
            return s;
    ADD_FAILURE() << "no card " << id.toStdString();
    static const SourceStatus none;
    return none;
}

} // namespace

// Six entries must become three people. The three spellings of one name join into one person
// whatever their card uid, while the two nameless cards remain separate. The joined person then
// takes the calls and messages of all its numbers and addresses.
TEST(PeopleBuilder, CardsWithOneNameInAnyCaseAreOnePerson)
{
    Lang::set(false);
    Build b;
    const Date d1 = Fixtures::date("2024-05-01T10:00:00Z");
    b.contacts = {entry(QStringLiteral("Ayşe Yılmaz"), QStringLiteral("0532 111 22 33"), QStringLiteral("B"), d1, {},
                        QStringLiteral("Ayşe Yılmaz")),
                  entry(QStringLiteral("(no name)"), QStringLiteral("0555 000 00 01"), QStringLiteral("U1")),
                  entry(QStringLiteral("AYŞE YILMAZ"), QStringLiteral("0533 444 55 66"), QStringLiteral("A"), d1 - 10,
                        {}, QStringLiteral("Acme")),
                  entry(QStringLiteral("(no name)"), QStringLiteral("0555 000 00 02"), QStringLiteral("U2")),
                  entry(QStringLiteral("ayşe yılmaz"), QStringLiteral("ayse@example.com"), QStringLiteral("A")),
                  // The first number once more: its key counts once for the person.
                  entry(QStringLiteral("Ayşe Yılmaz"), QStringLiteral("+90 532 111 22 33"), QStringLiteral("B"))};
    // Both nameless entries get the same placeholder text, so joining by name would merge them.
    // Only their uids can keep them apart, which is why their ids become uid:U1 and uid:U2 instead
    // of starting with "ad:".
    b.contacts[1].name = PhoneEntry::unnamed();
    b.contacts[3].name = PhoneEntry::unnamed();
    // One call for each of two numbers of the same person: the durations add up to 60 + 30 = 90,
    // and the later call, an incoming one, decides lastOutgoing.
    b.calls = {call(QStringLiteral("5321112233"), d1 + 100, true, 60),
               call(QStringLiteral("5334445566"), d1 + 200, false, 30)};
    b.around.messages = [] {
        return chatLoad(QStringLiteral("messages"),
                        {{QStringLiteral("mail:ayse@example.com"), chat(kNow - 50, true, 4, 2025)}});
    };
    b.run();

    ASSERT_EQ(b.result.people.size(), 3);
    const Person& ayse = b.result.people[0];
    EXPECT_EQ(ayse.id, QStringLiteral("ad:") + Text::lowerIdentity(QStringLiteral("Ayşe Yılmaz")));
    EXPECT_EQ(ayse.name, QStringLiteral("Ayşe Yılmaz"));
    EXPECT_EQ(ayse.org, QStringLiteral("Acme")); // the first entry's organisation is only its name
    // The list holds the three phone entries, with the repeated number in its second spelling, and
    // the address goes to emails instead. Statistics go by distinct key: if the repeated key were
    // added twice, the call count would be 3 and the seconds 150.
    ASSERT_EQ(ayse.numbers.size(), 3);
    EXPECT_EQ(ayse.numbers[1].number, QStringLiteral("0533 444 55 66"));
    EXPECT_EQ(ayse.emails, QStringList{QStringLiteral("ayse@example.com")});
    // The earliest creation date among the joined cards wins, here the one of card A, although
    // card B comes first in the list.
    EXPECT_EQ(ayse.created, d1 - 10);
    // contactUID comes from the first entry, B. cardUIDs names each card once and in sorted order,
    // so A precedes B even though both cards appear twice in the input.
    EXPECT_EQ(ayse.contactUID, QStringLiteral("B"));
    EXPECT_EQ(ayse.cardUIDs, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // stat() gives a null pointer for a channel without statistics. ASSERT ends the test here, so
    // the lines below never follow a null pointer.
    ASSERT_TRUE(ayse.stat(Channel::call));
    EXPECT_EQ(ayse.stat(Channel::call)->count, 2);
    EXPECT_EQ(ayse.stat(Channel::call)->seconds, 90);
    EXPECT_EQ(ayse.stat(Channel::call)->lastOutgoing, false);
    ASSERT_TRUE(ayse.stat(Channel::message));
    EXPECT_EQ(ayse.stat(Channel::message)->count, 4);
    EXPECT_FALSE(ayse.stat(Channel::whatsapp));

    // Cards without a name stay apart, in the order of their first entry.
    EXPECT_EQ(b.result.people[1].id, QStringLiteral("uid:U1"));
    EXPECT_EQ(b.result.people[2].id, QStringLiteral("uid:U2"));
    EXPECT_EQ(b.result.people[2].name, PhoneEntry::unnamed());
    EXPECT_TRUE(b.result.people[2].stats.empty());
}

TEST(PeopleBuilder, MissingAccessGivesThreeDeniedCardsAndReadsNoChatSource)
{
    Lang::set(false);
    Fixtures::Scratch scratch;
    ArchiveStore archive(scratch.path(QStringLiteral("arsiv.sqlite")));
    // This row carries Ali's own key, so it would show up on him if the build read the stored
    // statistics. Its absence further down therefore proves that they were left out, not merely
    // that they failed to match.
    archive.replaceChatStats(QStringLiteral("telegram"),
                             {ChatYearRow{QStringLiteral("5321112233"), 2024, 3, kNow - 100, true}},
                             ChatImportSummary());
    archive.setCleanup({QStringLiteral("ad:ali")}, true);

    Build b;
    b.archive = &archive;
    b.result.needsAccess = true;
    // An entry the load put in before the build. It has to survive, so the build must add to
    // matchStats and not start a new map.
    b.result.matchStats.insert(QStringLiteral("kept"), 1);
    // Both readers fail the test when called. Without access the build may not even try them, so
    // checking only for missing chat cards would prove too little.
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

    EXPECT_EQ(cardIDs(b.result),
              (QStringList{QStringLiteral("fda"), QStringLiteral("contacts"), QStringLiteral("calls")}));
    for (const SourceStatus& s : b.result.sources)
        EXPECT_EQ(s.state, State::denied) << s.id.toStdString();
    EXPECT_EQ(card(b.result, QStringLiteral("fda")).action, Action::fullDiskAccess);
    EXPECT_EQ(card(b.result, QStringLiteral("contacts")).action, Action::none);
    EXPECT_EQ(card(b.result, QStringLiteral("calls")).detail, QStringLiteral("Waiting for permission."));
    // The figures for a single source are stored under keys starting with kaynak_. No source was
    // read, so none of them may appear, not even with zeros.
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

TEST(PeopleBuilder, CallStatisticsAndTheNumberOnTwoPeople)
{
    Build b;
    const Date t = Fixtures::date("2024-06-15T12:00:00Z");
    // One number on two cards with different names: both people carry its full statistics.
    b.contacts = {entry(QStringLiteral("Ali"), QStringLiteral("0532 111 22 33"), QStringLiteral("A")),
                  entry(QStringLiteral("Veli"), QStringLiteral("+90 532 111 22 33"), QStringLiteral("V"))};
    b.calls = {call(QStringLiteral("5321112233"), t, true, 10),
               // Same instant, other direction: the first call in the list keeps the direction.
               call(QStringLiteral("5321112233"), t, false, 20),
               call(QStringLiteral("5321112233"), Fixtures::date("2023-01-10T12:00:00Z"), false, 5),
               // Matched by the load to Ali's key under another spelling.
               call(QStringLiteral("905321112233"), t - 10, false, 1)};
    // Maps a call's own key to the contact key the load found for it. The fourth call thus joins
    // the other three under 5321112233, and no number is left over as a person outside Contacts.
    b.resolved = {{QStringLiteral("905321112233"), QStringLiteral("5321112233")}};
    b.run();

    ASSERT_EQ(b.result.people.size(), 2);
    for (const Person& p : b.result.people) {
        const ChannelStat* s = p.stat(Channel::call);
        ASSERT_TRUE(s) << p.id.toStdString();
        // All four calls reach both people: 10 + 20 + 5 + 1 = 36 seconds, three calls in 2024 and
        // one in 2023. The total is repeated for each person and not shared out between them.
        EXPECT_EQ(s->count, 4);
        EXPECT_EQ(s->seconds, 36);
        EXPECT_EQ(s->first, Fixtures::date("2023-01-10T12:00:00Z"));
        EXPECT_EQ(s->last, t);
        EXPECT_EQ(s->lastOutgoing, true);
        EXPECT_EQ(s->perYear, (YearCounts{{2023, 1}, {2024, 3}}));
    }
    EXPECT_EQ(b.result.matchStats.value(QStringLiteral("rehber_disi_numara")).toLongLong(), 0);
}

TEST(PeopleBuilder, PeopleNotInContacts)
{
    Build b;
    const Date t = Fixtures::date("2024-06-15T12:00:00Z");
    b.contacts = {entry(QStringLiteral("Ali"), QStringLiteral("0532 111 22 33"), QStringLiteral("A"))};
    b.calls = {call(QStringLiteral("5551112233"), t), call(QStringLiteral("1551112233"), t),
               call(QStringLiteral("55511122"), t),
               // The first raw text of a key is shown; an empty first one falls back to the key.
               call(QStringLiteral("5559998877"), t, false, 0, {}, QStringLiteral("+90 555 999 88 77")),
               call(QStringLiteral("5559998877"), t, false, 0, {}, QStringLiteral("0555 999 88 77")),
               call(QStringLiteral("5550001111"), t, false, 0, {}, QString()),
               call(QStringLiteral("5550001111"), t, false, 0, {}, QStringLiteral("0555 000 11 11")),
               // The later call name wins, and a call name beats a chat name.
               call(QStringLiteral("4440001122"), t, false, 0, QStringLiteral("Old")),
               call(QStringLiteral("4440001122"), t + 1, false, 0, QStringLiteral("Kargo"))};
    // The chat name for 4440001122 is there to lose against the call name "Kargo". 5557776655 has
    // no call, so the chat name "Zeynep" is used for that person.
    b.around.whatsApp = [] {
        return chatLoad(QStringLiteral("whatsapp"),
                        {{QStringLiteral("5557776655"), chat(kNow - 100, false, 3, 2025)},
                         {QStringLiteral("4440001122"), chat(kNow - 100, false, 1, 2025)}},
                        {{QStringLiteral("5557776655"), QStringLiteral("Zeynep")},
                         {QStringLiteral("4440001122"), QStringLiteral("Courier")}});
    };
    b.around.messages = [] {
        return chatLoad(QStringLiteral("messages"),
                        {{QStringLiteral("5557776655"), chat(kNow - 50, true, 2, 2025)},
                         {QStringLiteral("mail:bob@example.com"), chat(kNow - 50, true, 1, 2025)}},
                        // A later source's name never replaces an earlier one.
                        {{QStringLiteral("5557776655"), QStringLiteral("Zeyno")}});
    };
    b.run();

    // One expected person outside Contacts: the key without the "no:" prefix of the id, the number
    // text to show, and the name, which is empty when neither a call nor a chat gave one.
    struct Case {
        const char* key;
        const char* shown;
        const char* name;
    };
    // With no raw text, the ten-digit keys 5551112233 and 4440001122 are shown with +90 in front.
    // 1551112233, which starts with 1, and the eight-digit 55511122 are shown unchanged, and an
    // address loses its "mail:" prefix.
    for (const Case& c :
         {Case{"5551112233", "+905551112233", ""}, Case{"1551112233", "1551112233", ""},
          Case{"55511122", "55511122", ""}, Case{"5559998877", "+90 555 999 88 77", ""},
          Case{"5550001111", "+905550001111", ""}, Case{"4440001122", "+904440001122", "Kargo"},
          Case{"5557776655", "+905557776655", "Zeynep"}, Case{"mail:bob@example.com", "bob@example.com", ""}}) {
        SCOPED_TRACE(c.key);
        const Person& p = b.person(QStringLiteral("no:") + QLatin1String(c.key));
        EXPECT_FALSE(p.inContacts);
        ASSERT_EQ(p.numbers.size(), 1);
        // An address also takes the single place in numbers here, and emails stays empty. That
        // differs from people made from contact entries, whose addresses are kept in emails.
        EXPECT_EQ(p.numbers[0], (PersonNumber{QString::fromUtf8(c.shown), QString(), std::nullopt, false}));
        EXPECT_TRUE(p.emails.isEmpty());
        EXPECT_EQ(p.name, QString::fromUtf8(c.name));
        EXPECT_TRUE(p.org.isEmpty() && p.contactUID.isEmpty() && p.cardUIDs.isEmpty() && !p.created);
    }
    const Person& zeynep = b.person(QStringLiteral("no:5557776655"));
    // Statistics two readers give for one key meet on one person, each under its own channel.
    EXPECT_EQ(zeynep.stats.size(), 2u);
    EXPECT_EQ(zeynep.stat(Channel::whatsapp)->count, 3);
    EXPECT_EQ(zeynep.stat(Channel::message)->count, 2);
    // People from Contacts come first in the list, before those found only through calls or chats.
    EXPECT_EQ(b.result.people.first().id, QStringLiteral("ad:ali"));
    // Ali and eight distinct outside keys: six from calls and two that only the chat readers know.
    // Repeated calls to one key add no further person, and the address counts among the eight.
    EXPECT_EQ(b.result.people.size(), 9);
    EXPECT_EQ(b.result.matchStats.value(QStringLiteral("kisi_sayisi")).toLongLong(), 1);
    EXPECT_EQ(b.result.matchStats.value(QStringLiteral("rehber_disi_numara")).toLongLong(), 8);
}

TEST(PeopleBuilder, NoContactEntriesMakesOnlyPeopleOutsideContacts)
{
    Build b;
    b.calls = {call(QStringLiteral("5551112233"), kNow - 10)};
    b.run();
    ASSERT_EQ(b.result.people.size(), 1);
    EXPECT_EQ(b.result.people[0].id, QStringLiteral("no:5551112233"));
    // This figure counts only people from Contacts, so it is 0 although the people list has one
    // member.
    EXPECT_EQ(b.result.matchStats.value(QStringLiteral("kisi_sayisi")).toLongLong(), 0);
    EXPECT_EQ(card(b.result, QStringLiteral("contacts")).state, State::missing);
    EXPECT_EQ(card(b.result, QStringLiteral("contacts")).action, Action::iCloud);
}

// Calls are told apart by their numbers' texts, however the strings holding them share storage:
// two numbers over one buffer with different lengths, and one number in strings of its own.
TEST(PeopleBuilder, CallsCountByTheirNumbersTextWhateverStorageItHasIn)
{
    // fromRawData does not copy, so the characters must outlive each string made over them,
    // including copies kept in the result. Static storage guarantees that.
    static const char16_t buffer[] = u"5321112233444";
    // Both strings start at the same address and differ only in length, 10 and 13. A lookup
    // comparing only data pointers would merge these two numbers into one person.
    const QString shorter = QString::fromRawData(reinterpret_cast<const QChar*>(buffer), 10);
    const QString longer = QString::fromRawData(reinterpret_cast<const QChar*>(buffer), 13);
    Build b;
    // The ten-digit number comes in three separate pieces of storage: the shared buffer, a string
    // built at run time and a literal. Comparing by storage would split it, but the three calls
    // must count together, with the other two going to the longer number.
    b.calls = {call(shorter, kNow - 50), call(longer, kNow - 40), call(QString::number(5321112233LL), kNow - 30),
               call(longer, kNow - 20), call(QStringLiteral("5321112233"), kNow - 10)};
    b.run();
    ASSERT_EQ(b.result.people.size(), 2);
    QMap<QString, qint64> counts;
    for (const Person& p : b.result.people)
        counts.insert(p.id, p.stat(Channel::call)->count);
    EXPECT_EQ(counts,
              (QMap<QString, qint64>{{QStringLiteral("no:5321112233"), 3}, {QStringLiteral("no:5321112233444"), 2}}));
}

TEST(ContactKeys, ResolvesByTheLastSevenCharacters)
{
    QList<PhoneEntry> contacts;
    // The two numbers ending in 9876543 make that ending ambiguous. 5321234567 is listed twice on
    // purpose: a repeat of the same key is still one key, so the ending 1234567 has to stay
    // unique.
    for (const char* number : {"5321234567", "2129876543", "3129876543", "ab@cd.7654321", "5321234567"}) {
        PhoneEntry e;
        e.key = PhoneKey::make(QString::fromLatin1(number));
        contacts.append(e);
    }
    const ContactKeys keys(contacts);
    struct Case {
        const char* key;
        ContactKeys::Suffix kind;
        const char* resolved;
    };
    using S = ContactKeys::Suffix;
    for (const Case& c : {Case{"5321234567", S::unique, "5321234567"}, // a contact key stays itself
                          Case{"4321234567", S::unique, "5321234567"}, // other leading digits
                          Case{"1234567", S::unique, "5321234567"},    // seven characters are enough
                          Case{"4129876543", S::ambiguous, "4129876543"},
                          Case{"234567", S::none, "234567"},               // six characters never match
                          Case{"mail:x1234567", S::none, "mail:x1234567"}, // nor does an address
                          Case{"9997654321", S::none, "9997654321"},       // contact addresses are not indexed
                          Case{"", S::none, ""}}) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        // suffixMatch reports how the ending matched, and resolve acts on it: only a unique match
        // changes the key. With an ambiguous match or none, the empty key included, resolve hands
        // back its input, so callers can use the answer without checking.
        EXPECT_EQ(keys.suffixMatch(key).kind, c.kind);
        EXPECT_EQ(keys.resolve(key), QString::fromLatin1(c.resolved));
    }
}

TEST(PeopleBuilder, ChatKeysFindContactsByTheirLastSevenDigits)
{
    Build b;
    b.contacts = {entry(QStringLiteral("Ali"), QStringLiteral("0532 123 45 67"), QStringLiteral("A")),
                  entry(QStringLiteral("Can"), QStringLiteral("0212 987 65 43"), QStringLiteral("C")),
                  entry(QStringLiteral("Cem"), QStringLiteral("0312 987 65 43"), QStringLiteral("D"))};
    // Two raw keys end in Ali's 1234567. 4129876543 ends like both Can's and Cem's number, so it
    // may go to neither, and 234567 is one digit too short to match.
    b.around.whatsApp = [] {
        return chatLoad(QStringLiteral("whatsapp"),
                        {{QStringLiteral("4321234567"), chat(kNow - 100, false, 3, 2025)},
                         {QStringLiteral("5321234567"), chat(kNow - 10, true, 2, 2025)},
                         {QStringLiteral("4129876543"), chat(kNow - 100, false, 1, 2025)},
                         {QStringLiteral("234567"), chat(kNow - 100, false, 1, 2025)}},
                        {{QStringLiteral("4321234567"), QStringLiteral("Ali WA")}});
    };
    b.run();

    // Both raw keys fold into Ali's statistic; the ambiguous and the short key stay outside.
    const ChannelStat* ali = b.person(QStringLiteral("ad:ali")).stat(Channel::whatsapp);
    ASSERT_TRUE(ali);
    // 3 + 2 = 5 messages. The time and direction come from the newer of the two chats, the one ten
    // seconds before kNow.
    EXPECT_EQ(ali->count, 5);
    EXPECT_EQ(ali->last, kNow - 10);
    EXPECT_EQ(ali->lastOutgoing, true);
    EXPECT_FALSE(b.has(QStringLiteral("no:4321234567")));
    EXPECT_TRUE(b.has(QStringLiteral("no:4129876543")));
    EXPECT_TRUE(b.has(QStringLiteral("no:234567")));
    EXPECT_FALSE(b.person(QStringLiteral("ad:can")).stat(Channel::whatsapp));

    const QVariantMap wa = b.result.matchStats.value(QStringLiteral("kaynak_whatsapp")).toMap();
    EXPECT_EQ(wa.value(QStringLiteral("sohbet")).toLongLong(), 4); // the reader's own counter stays
    // Counted after matching: two raw keys fold into one contact number, which gives 1, and the
    // ambiguous and the short key make up the 2 outside. That is why the figures do not add up to
    // the reader's 4.
    EXPECT_EQ(wa.value(QStringLiteral("rehberle_eslesen_numara")).toLongLong(), 1);
    EXPECT_EQ(wa.value(QStringLiteral("rehberde_olmayan_numara")).toLongLong(), 2);
    // The entry is named after the channel, "message", whereas the source card of the same reader
    // has the id "messages".
    EXPECT_TRUE(b.result.matchStats.contains(QStringLiteral("kaynak_message")));
}

TEST(PeopleBuilder, ContactsCard)
{
    const Date recent = Fixtures::date("2024-06-15T12:00:00Z");
    struct Case {
        const char* what;
        std::optional<Date> lastChange;
        State state;
    };
    // 120 days are 120 * 86400 = 10368000 seconds. That age itself still passes and one second
    // more warns, so the limit is included. Contacts without a date cannot show that they are
    // current, so they warn too.
    for (const Case& c :
         {Case{"exactly 120 days", kNow - 10368000, State::ok},
          Case{"one second more", kNow - 10368001, State::warning}, Case{"no dates", std::nullopt, State::warning}}) {
        SCOPED_TRACE(c.what);
        Build b;
        b.contacts = {
            entry(QStringLiteral("Ali"), QStringLiteral("0532 111 22 33"), QStringLiteral("A"), {}, c.lastChange)};
        const SourceStatus& s = card(b.run(), QStringLiteral("contacts"));
        EXPECT_EQ(s.state, c.state);
        EXPECT_EQ(s.action, c.state == State::ok ? Action::none : Action::iCloud);
    }

    // The texts, with the exact-date count: a number with a real creation date counts; a bulk date,
    // an e-mail address and a number without a date do not.
    Build b;
    // Marks Veli's creation date as bulk. It is still a date, but it does not count as an exact
    // day of adding, which leaves 1 in the text below.
    b.bulkDates = {Dates::isoUTC(recent - 3600)};
    b.contacts = {
        entry(QStringLiteral("Ali"), QStringLiteral("0532 111 22 33"), QStringLiteral("A"), recent - 7200),
        entry(QStringLiteral("Ali"), QStringLiteral("ali@example.com"), QStringLiteral("A"), recent - 7200),
        entry(QStringLiteral("Veli"), QStringLiteral("0533 111 22 33"), QStringLiteral("V"), recent - 3600, recent),
        entry(QStringLiteral("Veli"), QStringLiteral("0534 111 22 33"), QStringLiteral("V"))};
    // The number count in the text comes from this field, which the load sets, and not from the
    // entries, which hold only three phone numbers. The 2 contacts, by contrast, follow from the
    // people built here.
    b.result.contactNumbers = 1234;
    // The newest date in the list is Veli's change at recent. One day later the contacts are
    // therefore up to date, whatever kNow is.
    b.around.now = recent + 86400;
    Lang::set(false);
    EXPECT_EQ(card(b.run(), QStringLiteral("contacts")).detail,
              QStringLiteral(
                  "2 contacts, 1,234 numbers. Contacts are up to date. Numbers whose exact date added is known: 1."));
    Lang::set(true);
    EXPECT_EQ(card(b.run(), QStringLiteral("contacts")).detail,
              QStringLiteral("2 kişi, 1234 numara. Rehber güncel. Eklenme günü kesin bilinen numara: 1."));
    // 200 days after that newest change is past the limit of 120, so the same contacts now give
    // the warning text with the date of the change. The language is still Turkish from the run
    // before.
    b.around.now = recent + 200 * 86400;
    EXPECT_EQ(card(b.run(), QStringLiteral("contacts")).detail,
              QStringLiteral("2 kişi var ama rehber en son 15 Haziran 2024 tarihinde değişmiş. Sonradan eklediğin "
                             "kişiler bu bilgisayardaki rehber dosyalarına henüz gelmemiş olabilir."));
    Lang::set(false);
    EXPECT_EQ(card(b.run(), QStringLiteral("contacts")).detail,
              QStringLiteral("2 contacts found, but Contacts last changed on June 15, 2024. People you've added "
                             "since then may not have reached the Contacts files on this computer yet."));
    // With no date at all, the text shows "?" where the day would stand. One contact also needs
    // the singular "contact".
    b.contacts = {entry(QStringLiteral("Ali"), QStringLiteral("0532 111 22 33"), QStringLiteral("A"))};
    EXPECT_EQ(card(b.run(), QStringLiteral("contacts")).detail,
              QStringLiteral("1 contact found, but Contacts last changed on ?. People you've added since then "
                             "may not have reached the Contacts files on this computer yet."));
}

TEST(PeopleBuilder, AccessAndCallCards)
{
    Build b;
    // The load supplies the call count and the date range. The calls list of this Build stays
    // empty, which shows that the card relies on these fields alone. Dates in mid-month keep the
    // month the same in any time zone.
    b.result.callCount = 1234;
    b.result.oldestCall = Fixtures::date("2019-05-15T12:00:00Z");
    b.result.newestCall = Fixtures::date("2024-06-15T12:00:00Z");
    Lang::set(false);
    b.run();
    // The order is part of what is checked. Without needsAccess, three chat cards follow the three
    // that also appear when access is missing.
    EXPECT_EQ(cardIDs(b.result),
              (QStringList{QStringLiteral("fda"), QStringLiteral("contacts"), QStringLiteral("calls"),
                           QStringLiteral("whatsapp"), QStringLiteral("messages"), QStringLiteral("telegram")}));
    EXPECT_EQ(card(b.result, QStringLiteral("fda")).state, State::ok);
    EXPECT_EQ(card(b.result, QStringLiteral("fda")).action, Action::none);
    const SourceStatus& calls = card(b.result, QStringLiteral("calls"));
    EXPECT_EQ(calls.state, State::ok);
    EXPECT_EQ(calls.detail, QStringLiteral("1,234 calls, May 2019 – June 2024. Phone and FaceTime calls."));
    Lang::set(true);
    EXPECT_EQ(card(b.run(), QStringLiteral("calls")).detail,
              QStringLiteral("1234 arama, Mayıs 2019 – Haziran 2024. Telefon ve FaceTime aramaları."));
    Lang::set(false);

    // With access but no calls, the card warns. The earlier reference named calls is not used
    // again, because the run below may replace the list it points into.
    b.result.callCount = 0;
    EXPECT_EQ(card(b.run(), QStringLiteral("calls")).state, State::warning);
    // The Telegram card offers the import even before anything is stored.
    const SourceStatus& telegram = card(b.result, QStringLiteral("telegram"));
    EXPECT_EQ(telegram.state, State::missing);
    EXPECT_EQ(telegram.action, Action::telegram);
}

TEST(PeopleBuilder, StoredTelegramStatistics)
{
    const Date imported = Fixtures::date("2024-06-15T12:00:00Z");
    // The number of matched chats is fixed at 4, and the total grows with the unmatched ones, so
    // summary(1) describes 5 chats. The card shows the matched number, and the statistics hold all
    // three figures.
    const auto summary = [&](qint64 unmatched) {
        ChatImportSummary s;
        s.chats = 4 + unmatched;
        s.matched = 4;
        s.unmatched = unmatched;
        s.messages = 20;
        s.imported = imported;
        return s;
    };
    Fixtures::Scratch scratch;
    ArchiveStore archive(scratch.path(QStringLiteral("arsiv.sqlite")));
    const Date last = Fixtures::date("2024-03-01T12:00:00Z");
    // One row holds a key's messages for one year, so a key can have several. 4321234567 shares
    // only its last seven digits with Ali's number: stored statistics are matched by the ending
    // just as chats are.
    archive.replaceChatStats(QStringLiteral("telegram"),
                             {ChatYearRow{QStringLiteral("4321234567"), 2019, 5, last - 1e8, false},
                              ChatYearRow{QStringLiteral("4321234567"), 2024, 7, last, true},
                              ChatYearRow{QStringLiteral("5550001122"), 2024, 8, last, false}},
                             summary(1));

    Build b;
    b.archive = &archive;
    b.contacts = {entry(QStringLiteral("Ali"), QStringLiteral("0532 123 45 67"), QStringLiteral("A"))};
    Lang::set(false);
    b.run();
    const SourceStatus& s = card(b.result, QStringLiteral("telegram"));
    EXPECT_EQ(s.state, State::ok);
    EXPECT_EQ(s.action, Action::telegram);
    // The 4 comes from the summary, not from the two keys among the rows, while the years run from
    // the earliest to the latest row.
    EXPECT_EQ(s.detail, QStringLiteral("4 one-to-one chats, 2019–2024. From the export dated June 15, 2024; import "
                                       "again for newer data. 1 chat couldn't be matched to a phone number."));
    const ChannelStat* ali = b.person(QStringLiteral("ad:ali")).stat(Channel::telegram);
    ASSERT_TRUE(ali);
    // Ali's two yearly rows add up to 5 + 7 = 12, and the newer row, an outgoing one, decides the
    // direction.
    EXPECT_EQ(ali->count, 12);
    EXPECT_EQ(ali->lastOutgoing, true);
    EXPECT_EQ(b.person(QStringLiteral("no:5550001122")).stat(Channel::telegram)->count, 8);
    // Compares the whole map, so an added or renamed figure fails here. The first five come from
    // the import; the last two count the keys after matching, one in Contacts and one outside.
    EXPECT_EQ(b.result.matchStats.value(QStringLiteral("kaynak_telegram")).toMap(),
              (QVariantMap{{QStringLiteral("sohbet"), 5},
                           {QStringLiteral("eslesen"), 4},
                           {QStringLiteral("eslesmeyen"), 1},
                           {QStringLiteral("mesaj"), 20},
                           {QStringLiteral("yillar"), QStringLiteral("2019–2024")},
                           {QStringLiteral("rehberle_eslesen_numara"), 1},
                           {QStringLiteral("rehberde_olmayan_numara"), 1}}));

    // Many unmatched chats: grouped in English, plain digits in Turkish; one year alone.
    archive.replaceChatStats(QStringLiteral("telegram"),
                             {ChatYearRow{QStringLiteral("5550001122"), 2024, 8, last, false}}, summary(1234));
    EXPECT_EQ(card(b.run(), QStringLiteral("telegram")).detail,
              QStringLiteral("4 one-to-one chats, 2024. From the export dated June 15, 2024; import again for newer "
                             "data. 1,234 chats couldn't be matched to a phone number."));
    Lang::set(true);
    EXPECT_EQ(card(b.run(), QStringLiteral("telegram")).detail,
              QStringLiteral("4 birebir sohbet, 2024. 15 Haziran 2024 tarihli dışa aktarımdan; daha yenisi için "
                             "tekrar içe aktar. 1234 sohbet bir telefon numarasıyla eşleşmedi."));
    Lang::set(false);

    // A summary without statistics: the card stands, nothing is filed, both counts are 0.
    archive.replaceChatStats(QStringLiteral("telegram"), {}, summary(0));
    b.run();
    EXPECT_EQ(card(b.result, QStringLiteral("telegram")).state, State::ok);
    EXPECT_EQ(card(b.result, QStringLiteral("telegram")).detail,
              QStringLiteral("4 one-to-one chats. From the export dated June 15, 2024; import again for newer data."));
    const QVariantMap stats = b.result.matchStats.value(QStringLiteral("kaynak_telegram")).toMap();
    EXPECT_EQ(stats.value(QStringLiteral("rehberle_eslesen_numara")).toLongLong(), 0);
    EXPECT_EQ(stats.value(QStringLiteral("rehberde_olmayan_numara")).toLongLong(), 0);
    EXPECT_EQ(stats.value(QStringLiteral("yillar")).toString(), QString());
    EXPECT_FALSE(b.person(QStringLiteral("ad:ali")).stat(Channel::telegram));
}

TEST(PeopleBuilder, ProtectedAndCleanupSets)
{
    Fixtures::Scratch scratch;
    ArchiveStore archive(scratch.path(QStringLiteral("arsiv.sqlite")));
    // The two lists speak of different things: protection is stored by number key, cleanup by
    // person id. The build has to translate protected keys into people before it can compare the
    // lists.
    archive.setProtected({QStringLiteral("5321112233"), QStringLiteral("5559990000")}, true);
    archive.setCleanup({QStringLiteral("ad:ali"), QStringLiteral("no:5559990000"), QStringLiteral("ad:gone")}, true);

    Build b;
    b.archive = &archive;
    b.contacts = {entry(QStringLiteral("Ali"), QStringLiteral("0532 111 22 33"), QStringLiteral("A")),
                  entry(QStringLiteral("Veli"), QStringLiteral("0533 111 22 33"), QStringLiteral("V"))};
    b.calls = {call(QStringLiteral("5559990000"), kNow - 10)};
    b.run();

    EXPECT_EQ(b.result.protectedKeys, (QSet<QString>{QStringLiteral("5321112233"), QStringLiteral("5559990000")}));
    // Only people from Contacts count as protected; a protected contact leaves the cleanup list.
    EXPECT_EQ(b.result.protectedIDs, QSet<QString>{QStringLiteral("ad:ali")});
    // Ali leaves the list because his number is protected. no:5559990000 stays although its key is
    // protected too, since it is not in Contacts, and ad:gone stays although nobody has that id
    // now.
    EXPECT_EQ(b.result.cleanup, (QSet<QString>{QStringLiteral("no:5559990000"), QStringLiteral("ad:gone")}));
    // Counts the list after Ali was taken out: the archive holds three ids, the statistic says 2.
    EXPECT_EQ(b.result.matchStats.value(QStringLiteral("temizlik_listesi")).toLongLong(), 2);

    // Without an archive all three sets are empty.
    Build none;
    none.contacts = b.contacts;
    none.run();
    EXPECT_TRUE(none.result.protectedKeys.isEmpty() && none.result.protectedIDs.isEmpty() &&
                none.result.cleanup.isEmpty());
}

TEST(PeopleBuilder, MatchingStatistics)
{
    Build b;
    b.contacts = {entry(QStringLiteral("Recent"), QStringLiteral("0532 000 00 01"), QStringLiteral("1")),
                  entry(QStringLiteral("Old chat"), QStringLiteral("0532 000 00 02"), QStringLiteral("2")),
                  entry(QStringLiteral("Never"), QStringLiteral("0532 000 00 03"), QStringLiteral("3")),
                  entry(QStringLiteral("Boundary"), QStringLiteral("0532 000 00 04"), QStringLiteral("4"))};
    // 730 days are 63072000 seconds, so Boundary's only call lies exactly on the limit. The call
    // to 5559990000 belongs to nobody in Contacts and must not enter the figures about contacts.
    b.calls = {call(QStringLiteral("5320000001"), kNow - 86400), call(QStringLiteral("5559990000"), kNow - 10),
               call(QStringLiteral("5320000004"), kNow - 63072000)};
    b.around.whatsApp = [] {
        return chatLoad(QStringLiteral("whatsapp"),
                        {{QStringLiteral("5320000002"), chat(kNow - 800 * 86400.0, false, 2, 2022)},
                         {QStringLiteral("5320000001"), chat(kNow - 5, false, 1, 2025)}});
    };
    b.run();

    const QVariantMap& m = b.result.matchStats;
    EXPECT_EQ(m.value(QStringLiteral("kisi_sayisi")).toLongLong(), 4);
    EXPECT_EQ(m.value(QStringLiteral("rehber_disi_numara")).toLongLong(), 1);
    EXPECT_EQ(m.value(QStringLiteral("hic_iletisim_yok")).toLongLong(), 1);
    // Older than 730 days, and never: the one exactly 730 days old is not a candidate.
    EXPECT_EQ(m.value(QStringLiteral("temizlik_adayi")).toLongLong(), 2);
    // Counts contacts that have the channel: calls reach Recent and Boundary, WhatsApp reaches Old
    // chat and Recent. The outside caller is left out, and channels without anyone are still
    // listed with 0.
    EXPECT_EQ(m.value(QStringLiteral("kanal_kisi")).toMap(), (QVariantMap{{QStringLiteral("call"), 2},
                                                                          {QStringLiteral("whatsapp"), 2},
                                                                          {QStringLiteral("message"), 0},
                                                                          {QStringLiteral("telegram"), 0}}));
    // Only Old chat was reached by chat alone; Recent has a call as well.
    EXPECT_EQ(m.value(QStringLiteral("yalniz_yazisma_ile_bulunan")).toLongLong(), 1);
    EXPECT_EQ(m.value(QStringLiteral("temizlik_listesi")).toLongLong(), 0);
}

TEST(PeopleBuilder, FromFixtureContactsCallsChatsAndArchive)
{
    Lang::set(false);
    Fixtures::Scratch scratch;
    // Loader::loadContacts takes no path, so the fixture folder is announced through this
    // variable. The object has to exist before the contacts are loaded and stay alive while they
    // are read.
    Fixtures::ScopedEnv abdir("KORVALO_ABDIR", scratch.path(QStringLiteral("AddressBook")));
    // Ali's two cards lie in separate parts of the address book, with the name in different case,
    // and must still become one person. N1 and N2 have no name, so they depend on their uids. The
    // label of the work number is written in the form Contacts uses for its built-in labels and
    // comes back as "Work".
    Fixtures::run(QStringLiteral("addressbook.py"),
                  {scratch.path(QStringLiteral("AddressBook")), QStringLiteral("--recipe-json"), QStringLiteral(R"({
      "main": [{"first": "Ali", "last": "Işık", "uid": "A1", "created": 700000000, "modified": 740000000,
                "phones": ["0532 111 22 33"], "emails": ["ali@example.com"]}],
      "sources": {"icloud": [{"first": "ALİ", "last": "IŞIK", "uid": "A2", "created": 690000000,
                              "phones": [{"number": "+90 533 444 55 66", "label": "_$!<Work>!$_"}]},
                             {"org": "", "uid": "N1", "phones": ["0212 000 00 01"]},
                             {"uid": "N2", "phones": ["0212 000 00 02"]}]}})")});
    const QString callDB = scratch.path(QStringLiteral("CallHistory.storedata"));
    // The first address ends in the seven digits 4445566 like Ali's work number, so it reaches him
    // only through matching by the ending. Together with the second call this gives him two calls
    // and 60 + 30 = 90 seconds.
    Fixtures::run(QStringLiteral("callhistory.py"),
                  {callDB, QStringLiteral("--recipe-json"), QStringLiteral(R"({"calls": [
      {"address": "+1 999 444 55 66", "date": 740000000, "duration": 60, "originated": 1},
      {"address": "0533 444 55 66", "date": 741000000, "duration": 30},
      {"address": "0555 999 88 77", "date": 741500000, "name": "Kargo"}]})")});
    const QString whatsApp =
        Fixtures::runWithRecipe(QStringLiteral("whatsapp.py"), scratch.path(QStringLiteral("WhatsApp")),
                                R"({"chats": [{"jid": "905321112233@s.whatsapp.net", "name": "Ali",
                                                         "messages": [[742000000, 1], [742000100, 0]]},
                                                        {"jid": "905551230000@s.whatsapp.net", "name": "Deniz",
                                                         "messages": [[742000000, 0]]}]})",
                                scratch);
    const QString messages =
        Fixtures::runWithRecipe(QStringLiteral("messages.py"), scratch.path(QStringLiteral("chat.db")),
                                R"({"handles": ["Ali@Example.com"],
                                                       "messages": [[1, 742500000, 1]]})",
                                scratch);
    ArchiveStore archive(scratch.path(QStringLiteral("arsiv.sqlite")));
    archive.setCleanup({QStringLiteral("uid:N2")}, true);
    archive.setProtected({QStringLiteral("5334445566")}, true);

    Build b;
    b.archive = &archive;
    // The two loads fill the lists and also write into b.result, which run() then builds on. Both
    // must come before the matching below, which needs the contacts as well as the calls.
    b.contacts = Loader::loadContacts(b.result);
    b.calls = Loader::loadCalls(b.result, callDB);
    ASSERT_TRUE(b.result.errors.isEmpty()) << b.result.errors.join(QLatin1Char('\n')).toStdString();
    // The load's own matching, by which the call of another spelling reaches Ali's work number.
    const ContactKeys keys(b.contacts);
    // Records a call key when matching changed it or when it is a contact key already. The key
    // 5559998877 is neither, so it stays out of the map and becomes a person outside Contacts.
    for (const CallRecord& c : b.calls)
        if (const QString k = keys.resolve(c.key); k != c.key || keys.contains(k))
            b.resolved.insert(c.key, k);
    b.result.callCount = b.calls.size();
    // The lambdas capture the two paths by reference and run only inside the build, so the path
    // variables must still exist when run() is called.
    b.around.whatsApp = [&] { return ChatSources::loadWhatsApp(whatsApp, 742003700); };
    b.around.messages = [&] { return ChatSources::loadMessages(messages); };
    b.run();

    // Ali, the two nameless cards, the courier known from a call and Deniz known from WhatsApp.
    ASSERT_EQ(b.result.people.size(), 5);
    const Person& ali = b.result.people[0];
    EXPECT_EQ(ali.id, QStringLiteral("ad:ali işik")); // "Ali Işık" and "ALİ IŞIK" alike
    EXPECT_EQ(ali.name, QStringLiteral("Ali Işık"));
    EXPECT_EQ(ali.cardUIDs, (QStringList{QStringLiteral("A1"), QStringLiteral("A2")}));
    // The second card is the older one, so its creation date is taken, while the shown name
    // remains that of the first card.
    EXPECT_EQ(ali.created, 690000000);
    ASSERT_EQ(ali.numbers.size(), 2);
    EXPECT_EQ(ali.numbers[1].label, QStringLiteral("Work"));
    EXPECT_EQ(ali.emails, QStringList{QStringLiteral("ali@example.com")});
    EXPECT_EQ(ali.stat(Channel::call)->count, 2);
    EXPECT_EQ(ali.stat(Channel::call)->seconds, 90);
    EXPECT_EQ(ali.stat(Channel::whatsapp)->count, 2);
    EXPECT_EQ(ali.stat(Channel::message)->count, 1);
    // The message at 742500000 is newer than the last WhatsApp message at 742000100 and the last
    // call at 741000000.
    EXPECT_EQ(ali.lastChannel(), Channel(Channel::message));
    EXPECT_EQ(b.result.people[1].id, QStringLiteral("uid:N1"));
    EXPECT_EQ(b.result.people[2].id, QStringLiteral("uid:N2"));

    const Person& courier = b.person(QStringLiteral("no:5559998877"));
    EXPECT_EQ(courier.name, QStringLiteral("Kargo"));
    EXPECT_EQ(courier.numbers[0].number, QStringLiteral("0555 999 88 77"));
    EXPECT_EQ(b.person(QStringLiteral("no:5551230000")).name, QStringLiteral("Deniz"));

    // The protected key is Ali's second number, so one protected number is enough to protect the
    // whole person.
    EXPECT_EQ(b.result.protectedIDs, QSet<QString>{ali.id});
    EXPECT_EQ(b.result.cleanup, QSet<QString>{QStringLiteral("uid:N2")});
    EXPECT_EQ(card(b.result, QStringLiteral("whatsapp")).state, State::ok);
    EXPECT_EQ(card(b.result, QStringLiteral("messages")).state, State::ok);
    // An archive is present, but nothing was imported into it, which leaves the card in the same
    // state as having no archive.
    EXPECT_EQ(card(b.result, QStringLiteral("telegram")).state, State::missing);
}
