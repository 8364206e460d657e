/*
 * Builds small WhatsApp folders from JSON recipes, lets ChatSources::loadWhatsApp read them, and
 * checks the per-person stats, name hints, diagnostics and status card that come back. A recipe
 * goes through buildFolder to a fixture script, which leaves the databases in a scratch folder;
 * some tests then damage, replace or lock a file before loading. The current time is passed in
 * wherever a card's text or state depends on the age of the data. Card texts also depend on the
 * language set through Lang, which is shared by the tests, so those that compare whole texts
 * choose it first and those that switch to Turkish go back to English at the end.
 */
#include "core/lang.h"
#include "core/paths.h"
#include "engine/sources/chatsources.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace {

using State = SourceStatus::State;

// Writes the WhatsApp folder that `recipe` describes (see tests/fixtures/whatsapp.py) and returns it.
QString buildFolder(const Fixtures::Scratch& scratch, const QByteArray& recipe)
{
    return Fixtures::runWithRecipe(QStringLiteral("whatsapp.py"), scratch.path(QStringLiteral("WhatsApp")), recipe,
                                   scratch);
}

// For recipes assembled in loops, where a literal would be too long. It only serialises the object
// and hands the bytes to the overload above, so both forms reach the fixture script in the same
// way.
QString buildFolder(const Fixtures::Scratch& scratch, const QJsonObject& recipe)
{
    return buildFolder(scratch, QJsonDocument(recipe).toJson(QJsonDocument::Compact));
}

// The expected cards that count at least one chat end with this sentence, while those that could
// read no chat do not have it. The leading space belongs to the text, because the tests append it
// directly to the sentence before.
const QString closingEN = QStringLiteral(
    " Dates are limited to the messages WhatsApp has synced to this computer; chats that are on your phone but haven't "
    "reached it don't appear.");
const QString closingTR = QStringLiteral(
    " Tarihler, WhatsApp'ın bu bilgisayara eşitlediği mesajlarla sınırlıdır; telefonda olup buraya gelmemiş yazışmalar "
    "görünmez.");

// One person reached by phone number and by a hidden number that WhatsApp's address book resolves;
// a second hidden number resolved by the account list; one id that both know (the address book
// wins); two unresolvable ids; a group, a broadcast list and malformed addresses that must not count.
const QByteArray mixedRecipe = R"({
  "chats": [
    {"jid": "905551112233@s.whatsapp.net", "name": "Ali",
     "messages": [["2023-03-01T12:00:00Z", 0], ["2024-02-01T12:00:00Z", 1], {"date": null, "from_me": 1}]},
    {"jid": "111@lid",
     "messages": [["2022-06-01T12:00:00Z", 1], ["2024-03-01T12:00:00Z", 0]]},
    {"jid": "222@lid", "name": "",
     "messages": [["2024-01-10T12:00:00Z", 1]]},
    {"jid": "333@lid", "name": "Can",
     "messages": [["2023-05-05T12:00:00Z", 1]]},
    {"jid": "444@lid", "messages": [["2024-01-01T12:00:00Z", 0]]},
    {"jid": "555@lid", "messages": [["2024-01-01T12:00:00Z", 0], ["2024-01-02T12:00:00Z", 0]]},
    {"jid": "905551112233-1600000000@g.us", "name": "Aile",
     "messages": [["2024-03-02T12:00:00Z", 1], ["2024-03-02T13:00:00Z", 1]]},
    {"jid": "status@broadcast", "messages": [["2024-03-02T12:00:00Z", 1]]},
    {"jid": "905559990000@lid@s.whatsapp.net", "messages": [["2024-03-02T12:00:00Z", 1]]},
    {"jid": "@s.whatsapp.net", "messages": [["2024-03-02T12:00:00Z", 1]]},
    {"jid": "@lid", "messages": [["2024-03-02T12:00:00Z", 1]]}
  ],
  "contacts": [
    {"lid": "111@lid", "whatsappid": "905551112233@s.whatsapp.net", "phone": "+90 555 111 22 33"},
    {"lid": "333@lid", "whatsappid": "905557778899@s.whatsapp.net"},
    {"lid": "999@lid", "whatsappid": null, "phone": "+90 555 000 00 99"}
  ],
  "accounts": [
    {"identifier": "222@lid", "phone": "905554445566"},
    {"identifier": "333@lid", "phone": "905550000000"},
    {"identifier": "666@lid", "phone": ""}
  ]
})";

} // namespace

// Covers the whole way from raw chat rows to the card with one recipe: addresses are sorted into
// kinds, hidden numbers are resolved, chats of one person are merged, and the result is counted. A
// change to mixedRecipe shifts several of the totals below at once.
TEST(WhatsAppReader, OneToOneChatsByNumberAndHiddenNumber)
{
    Lang::set(false);
    Fixtures::Scratch scratch;
    const QString dir = buildFolder(scratch, mixedRecipe);
    const Date latest = Fixtures::date("2024-03-02T13:00:00Z"); // the group's message counts for the date only
    // The time passed in is one day and 23 hours after the newest message. That is still under the
    // two days at which the card begins to warn, so the state below can be ok.
    const ChatLoad load = ChatSources::loadWhatsApp(dir, latest + 86400 + 23 * 3600);

    // The keys are the last ten digits of a number, so 905551112233 becomes 5551112233. Hidden
    // number 333 is filed under the address book's 5557778899 and not under the account list's
    // 5550000000, which would show up here as a fourth key or a wrong third one.
    EXPECT_EQ(
        QSet<QString>(load.stats.keyBegin(), load.stats.keyEnd()),
        (QSet<QString>{QStringLiteral("5551112233"), QStringLiteral("5554445566"), QStringLiteral("5557778899")}));

    // Phone and hidden-number chats of one person add up; the later one gives the direction.
    const ChannelStat& ali = load.stats[QStringLiteral("5551112233")];
    // Two messages come from the phone-number chat and two from 111@lid. The message with a null
    // date is not counted, otherwise this would be 5.
    EXPECT_EQ(ali.count, 4);
    EXPECT_EQ(ali.first, Fixtures::date("2022-06-01T12:00:00Z"));
    EXPECT_EQ(ali.last, Fixtures::date("2024-03-01T12:00:00Z"));
    // The newest message of the phone-number chat, from February 2024, was sent, but the one in
    // 111@lid from March 2024 was received and is later. Merging must therefore compare dates and
    // not keep the direction of whichever chat was read first.
    EXPECT_EQ(ali.lastOutgoing, false);
    EXPECT_EQ(ali.seconds, 0);
    EXPECT_EQ(ali.perYear, (YearCounts{{2022, 1}, {2023, 1}, {2024, 2}}));
    EXPECT_EQ(load.stats[QStringLiteral("5554445566")].lastOutgoing, true);

    // Names come from the chats that have one; an empty name is no name.
    EXPECT_EQ(load.hints, (QHash<QString, QString>{{QStringLiteral("5551112233"), QStringLiteral("Ali")},
                                                   {QStringLiteral("5557778899"), QStringLiteral("Can")}}));

    // This counts people, not chats: four chats were matched, but two of them belong to the same
    // person.
    EXPECT_EQ(load.diag.value(QStringLiteral("sohbet")), 3);
    // 444@lid and 555@lid, counted as chats although they hold three messages together. The bare
    // "@lid" has no id in front of the sign and is not counted as an unmatched chat.
    EXPECT_EQ(load.diag.value(QStringLiteral("lid_eslesmeyen_sohbet")), 2);
    // 999 has no WhatsApp id, and its phone column is not consulted while that column exists.
    EXPECT_EQ(load.diag.value(QStringLiteral("lid_esleme_rehberden")), 2);
    EXPECT_EQ(load.diag.value(QStringLiteral("lid_esleme")), 3); // + 222; 666 has an empty number
    // The group's second message is an hour newer than anything else in the recipe. Groups add
    // nothing to the stats, yet they do show how recently this computer was synced, so they take
    // part in this date.
    EXPECT_EQ(load.diag.value(QStringLiteral("en_yeni_mesaj")), QStringLiteral("2024-03-02T13:00:00Z"));
    // Only messages that ended up with a person: four for 5551112233 and one each for 222@lid and
    // 333@lid. Those of groups, broadcasts, malformed addresses and unmatched chats are not in it.
    EXPECT_EQ(load.diag.value(QStringLiteral("mesaj")), 6);
    EXPECT_EQ(load.diag.value(QStringLiteral("yillar")), QStringLiteral("2022–2024"));

    EXPECT_EQ(load.status.id, QStringLiteral("whatsapp"));
    EXPECT_EQ(load.status.title, QStringLiteral("WhatsApp"));
    EXPECT_EQ(symbolName(load.status.icon), QStringLiteral("bubble.left.and.bubble.right.fill"));
    EXPECT_EQ(load.status.action, SourceStatus::Action::none);
    EXPECT_EQ(load.status.state, State::ok);
    EXPECT_EQ(
        load.status.detail,
        QStringLiteral("3 one-to-one chats, 2022–2024. Group chats aren't counted. 2 chats couldn't be matched "
                       "because WhatsApp keeps their numbers hidden. Latest message synced to this computer: March 2, "
                       "2024.") +
            closingEN);
}

TEST(WhatsAppReader, YearsAreUtcYears)
{
    Fixtures::Scratch scratch;
    // 23:30 on 31 December five hours west of UTC is already the next year in UTC; 00:30 on
    // 1 January three hours east is still the previous one.
    const QString dir = buildFolder(scratch, QByteArray(R"({"chats": [{"jid": "905551112233@s.whatsapp.net",
        "messages": [["2023-12-31T23:30:00-05:00", 1], ["2024-01-01T00:30:00+03:00", 0]]}]})"));
    const ChatLoad load = ChatSources::loadWhatsApp(dir);
    const ChannelStat& stat = load.stats[QStringLiteral("5551112233")];
    EXPECT_EQ(stat.perYear, (YearCounts{{2023, 1}, {2024, 1}}));
    // The message listed first in the recipe is the later one: 23:30 at -05:00 is 04:30 UTC on 1
    // January 2024, while the other is 21:30 UTC on 31 December 2023. The direction follows from
    // the dates, not from the order of the rows.
    EXPECT_EQ(stat.lastOutgoing, true);
    EXPECT_EQ(stat.first, Fixtures::date("2023-12-31T21:30:00Z"));
}

// Loads one unchanged folder at different times and checks when the card turns from a plain note
// about the latest message into a warning. Only the time passed in and the language vary, so a
// difference between two cards can come from nothing else.
TEST(WhatsAppReader, AgeOfTheLatestMessage)
{
    Fixtures::Scratch scratch;
    const QString dir = buildFolder(scratch, QByteArray(R"({
      "chats": [{"jid": "905551112233@s.whatsapp.net", "messages": [["2024-05-01T12:00:00Z", 0]]},
                {"jid": "444@lid", "messages": [["2024-04-01T12:00:00Z", 0]]}]})"));
    const Date latest = Fixtures::date("2024-05-01T12:00:00Z");
    // Shared start of the English cards. With one chat counted and one unmatched, it also covers
    // the singular wording, "chat" and "its number", where the other tests have plurals.
    const QString head = QStringLiteral("1 one-to-one chat, 2024. Group chats aren't counted. 1 chat couldn't be "
                                        "matched because WhatsApp keeps its number hidden.");
    struct Case {
        // Seconds from the latest message to the time passed in as now; negative when the message
        // lies ahead of that time.
        Date age;
        bool turkish;
        State state;
        QString detail;
    };
    // The limit is two full days: 1 day 23 hours is ok and exactly 2 days is a warning. Ages are
    // shown in whole days, so the 5 seconds beyond 1234 days disappear. The English card writes
    // 1,234 with a separator and the Turkish one writes 1234 without.
    const Case cases[] = {
        {86400 + 23 * 3600, false, State::ok,
         head + QStringLiteral(" Latest message synced to this computer: May 1, 2024.") + closingEN},
        {2 * 86400, false, State::warning,
         head +
             QStringLiteral(
                 " Note: the latest WhatsApp message on this computer is dated May 1, 2024 (2 days ago). Newer "
                 "chats don't appear in the list; update WhatsApp's desktop data, then click Refresh.") +
             closingEN},
        {1234 * 86400.0 + 5, false, State::warning,
         head +
             QStringLiteral(
                 " Note: the latest WhatsApp message on this computer is dated May 1, 2024 (1,234 days ago). "
                 "Newer chats don't appear in the list; update WhatsApp's desktop data, then click "
                 "Refresh.") +
             closingEN},
        {1234 * 86400.0 + 5, true, State::warning,
         QStringLiteral(
             "1 birebir sohbet, 2024. Grup yazışmaları sayılmaz. 1 sohbetin numarası WhatsApp tarafından "
             "gizli tutulduğu için eşleştirilemedi. Dikkat: bu bilgisayardaki son WhatsApp mesajı 1 Mayıs 2024 "
             "tarihli (1234 gün önce). Daha yeni yazışmalar listede görünmez; WhatsApp'ın masaüstü "
             "verisini güncelle, sonra Yenile'ye bas.") +
             closingTR},
        {86400, true, State::ok,
         QStringLiteral("1 birebir sohbet, 2024. Grup yazışmaları sayılmaz. 1 sohbetin numarası WhatsApp tarafından "
                        "gizli tutulduğu için eşleştirilemedi. Bu bilgisayara eşitlenen son mesaj: 1 Mayıs 2024.") +
             closingTR},
        // A latest message "in the future" within a day (a clock a little ahead) is no reason to warn.
        {-20 * 3600, false, State::ok,
         head + QStringLiteral(" Latest message synced to this computer: May 1, 2024.") + closingEN},
    };
    for (const Case& c : cases) {
        // The card's text is put together during the load, so the language has to be set before
        // it.
        Lang::set(c.turkish);
        const ChatLoad load = ChatSources::loadWhatsApp(dir, latest + c.age);
        EXPECT_EQ(load.status.state, c.state) << c.age;
        EXPECT_EQ(load.status.detail, c.detail);
    }
    Lang::set(false);
}

TEST(WhatsAppReader, NoLatestDateWhenDatesAreNotPositive)
{
    Lang::set(false);
    Fixtures::Scratch scratch;
    // Plain numbers in a recipe are raw column values, in seconds from the start of 2001 in UTC.
    // So -86400 is 31 December 2000 and 0 is 1 January 2001, which gives the years 2000–2001 on
    // the card.
    const QString dir = buildFolder(scratch, QByteArray(R"({"chats": [{"jid": "905551112233@s.whatsapp.net",
        "messages": [[-86400, 1], [0, 0]]}]})"));
    const ChatLoad load = ChatSources::loadWhatsApp(dir, Fixtures::date("2024-05-01T12:00:00Z"));
    // The messages are more than twenty years older than the time passed in, yet there is no
    // warning. Zero and negative values are not taken as the latest message, and without such a
    // date there is no age to judge; the card then leaves the sentence about it out.
    EXPECT_EQ(load.status.state, State::ok);
    EXPECT_EQ(load.status.detail,
              QStringLiteral("1 one-to-one chat, 2000–2001. Group chats aren't counted.") + closingEN);
    EXPECT_EQ(load.diag.value(QStringLiteral("en_yeni_mesaj")), QStringLiteral("yok"));
    // Both messages still count for the person; only the latest-message date ignores them.
    EXPECT_EQ(load.stats[QStringLiteral("5551112233")].count, 2);
}

// A date that is no number (a text SQLite would read as 0, 2001-01-01), before 1995 or after the
// day after now is no date: its message is left out of every count and of the latest message
// synced, and the card says how many were, in both languages.
TEST(WhatsAppReader, DatesThatAreNoDatesAreLeftOutAndCounted)
{
    const Date now = Fixtures::date("2024-05-02T12:00:00Z");
    Fixtures::Scratch scratch;
    // The recipe puts values on both sides of each limit. -189388800 is 1995-01-01 00:00 UTC, 2192
    // days before 2001, and is kept, while one second less is dropped. At the other end, exactly
    // one day after now is kept and a second more is dropped. "raw" entries put text in the date
    // column, which is refused even if it looks like a date.
    const QString dir = buildFolder(scratch, QByteArray(R"({"chats": [
        {"jid": "905551112233@s.whatsapp.net",
         "messages": [["2024-05-01T12:00:00Z", 0], {"raw": "2024-06-01 10:00:00", "from_me": 1},
                      {"raw": "abc", "from_me": 1}, [-189388801, 1], [-189388800, 0]]},
        {"jid": "905554445566@s.whatsapp.net", "messages": [{"raw": "2024-06-01", "from_me": 1}]},
        {"jid": "905557778899@s.whatsapp.net", "messages": [["2024-05-03T12:00:00Z", 1], ["2024-05-03T12:00:01Z", 1],
                                                            [2e11, 1]]}]})"));
    const ChatLoad load = ChatSources::loadWhatsApp(dir, now);
    // 5554445566 has a single message and its date is text, so the person gets no entry at all
    // rather than one with a count of zero.
    EXPECT_EQ(QSet<QString>(load.stats.keyBegin(), load.stats.keyEnd()),
              (QSet<QString>{QStringLiteral("5551112233"), QStringLiteral("5557778899")}));
    const ChannelStat& texts = load.stats[QStringLiteral("5551112233")];
    EXPECT_EQ(texts.count, 2);
    EXPECT_EQ(texts.first, -189388800);
    EXPECT_EQ(texts.last, Fixtures::date("2024-05-01T12:00:00Z"));
    // Three of the dropped messages in this chat were sent by the user. If one of them were taken
    // into account as the newest, the direction would turn to outgoing.
    EXPECT_EQ(texts.lastOutgoing, false);
    EXPECT_EQ(texts.perYear, (YearCounts{{1995, 1}, {2024, 1}}));
    const ChannelStat& ahead = load.stats[QStringLiteral("5557778899")];
    EXPECT_EQ(ahead.count, 1); // a day after now counts, a second more does not
    EXPECT_EQ(ahead.last, Fixtures::date("2024-05-03T12:00:00Z"));
    EXPECT_EQ(load.diag.value(QStringLiteral("en_yeni_mesaj")), QStringLiteral("2024-05-03T12:00:00Z"));

    // A second folder in which no message has a usable date. It leads to the other card, which
    // says that the dates couldn't be read instead of giving a count of chats.
    Fixtures::Scratch onlyTexts;
    const QString none = buildFolder(onlyTexts, QByteArray(R"({"chats": [{"jid": "905551112233@s.whatsapp.net",
        "messages": [{"raw": "2024-06-01 10:00:00", "from_me": 1}, [2e11, 0]]}]})"));
    struct Case {
        const char* name;
        QString dir;
        bool turkish;
        QString detail;
    };
    // Six messages are left out in the first folder: three in the first chat, one in the second
    // and two in the third. Two are left out in the second folder. The state is a warning in all
    // four cases, even when some chats were read well, so that the missing messages are noticed.
    const Case cases[] = {
        {"some", dir, false,
         QStringLiteral("2 one-to-one chats, 1995–2024. Group chats aren't counted. Latest message synced to this "
                        "computer: May 3, 2024. 6 messages were left out: their dates aren't numbers, or are before "
                        "1995 or after tomorrow.") +
             closingEN},
        {"some", dir, true,
         QStringLiteral("2 birebir sohbet, 1995–2024. Grup yazışmaları sayılmaz. Bu bilgisayara eşitlenen son mesaj: 3 "
                        "Mayıs 2024. Tarihi okunamayan 6 mesaj sayılmadı: tarih sayı değil, 1995'ten önce ya da "
                        "yarından sonra.") +
             closingTR},
        {"all", none, false,
         QStringLiteral("WhatsApp was found but the dates of its one-to-one chats couldn't be read. 2 messages were "
                        "left out: their dates aren't numbers, or are before 1995 or after tomorrow.")},
        {"all", none, true,
         QStringLiteral("WhatsApp bulundu ama birebir sohbetlerin tarihleri okunamadı. Tarihi okunamayan 2 mesaj "
                        "sayılmadı: tarih sayı değil, 1995'ten önce ya da yarından sonra.")},
    };
    for (const Case& c : cases) {
        Lang::set(c.turkish);
        const ChatLoad read = ChatSources::loadWhatsApp(c.dir, now);
        EXPECT_EQ(read.status.state, State::warning) << c.name;
        EXPECT_EQ(read.status.detail, c.detail) << c.name;
    }
    // EXPECT checks do not leave the test when they fail, so this line is reached and later tests
    // start in English again.
    Lang::set(false);
}

TEST(WhatsAppReader, GroupedAndPlainNumbers)
{
    // 1000 chats by number and 1234 hidden numbers nobody resolves.
    QJsonArray chats;
    // Adding i to 1000000 keeps the number at seven digits, so the last ten digits, which form the
    // key, differ in each chat. With shared keys the chats would merge and the card would show
    // fewer than 1,000.
    for (int i = 0; i < 1000; ++i)
        chats.append(QJsonObject{
            {QStringLiteral("jid"), QStringLiteral("90555%1@s.whatsapp.net").arg(1000000 + i)},
            {QStringLiteral("messages"), QJsonArray{QJsonArray{QStringLiteral("2024-05-01T12:00:00Z"), 1}}}});
    for (int i = 0; i < 1234; ++i)
        chats.append(QJsonObject{
            {QStringLiteral("jid"), QStringLiteral("%1@lid").arg(7000 + i)},
            {QStringLiteral("messages"), QJsonArray{QJsonArray{QStringLiteral("2024-05-01T12:00:00Z"), 0}}}});
    Fixtures::Scratch scratch;
    const QString dir = buildFolder(scratch, QJsonObject{{QStringLiteral("chats"), chats}});
    const Date now = Fixtures::date("2024-05-01T18:00:00Z");

    Lang::set(false);
    // Both counts are above 999, so the English card needs the separator twice, while the years
    // must stay without one. The Turkish card below shows the same counts with no separator.
    EXPECT_EQ(
        ChatSources::loadWhatsApp(dir, now).status.detail,
        QStringLiteral("1,000 one-to-one chats, 2024. Group chats aren't counted. 1,234 chats couldn't be matched "
                       "because WhatsApp keeps their numbers hidden. Latest message synced to this computer: May 1, "
                       "2024.") +
            closingEN);
    Lang::set(true);
    EXPECT_EQ(
        ChatSources::loadWhatsApp(dir, now).status.detail,
        QStringLiteral("1000 birebir sohbet, 2024. Grup yazışmaları sayılmaz. 1234 sohbetin numarası WhatsApp "
                       "tarafından gizli tutulduğu için eşleştirilemedi. Bu bilgisayara eşitlenen son mesaj: 1 Mayıs "
                       "2024.") +
            closingTR);
    Lang::set(false);
}

// The "omit" part of a recipe takes columns out of the databases. The first folder loses columns
// the reader can do without, the second loses the one that ties an address book entry to a hidden
// number.
TEST(WhatsAppReader, OptionalColumnsAndFiles)
{
    Fixtures::Scratch scratch;
    // Without ZISFROMME every message counts as received; without ZPARTNERNAME there are no names;
    // an address book with only ZPHONENUMBER still resolves, one without ZLID does not.
    const QString dir = buildFolder(scratch, QByteArray(R"({
      "chats": [{"jid": "111@lid", "name": "Ali", "messages": [["2024-05-01T12:00:00Z", 1]]}],
      "contacts": [{"lid": "111@lid", "phone": "0555 111 22 33"}],
      "omit": {"ZWAMESSAGE": ["ZISFROMME"], "ZWACHATSESSION": ["ZPARTNERNAME"],
               "ZWAADDRESSBOOKCONTACT": ["ZWHATSAPPID"]}})"));
    ChatLoad load = ChatSources::loadWhatsApp(dir);
    // Has to stop the test on failure, because indexing a missing key below would give a default
    // entry and hide the real cause. The match also shows that "0555 111 22 33", with spaces and a
    // leading zero, gives the same key as the international form.
    ASSERT_TRUE(load.stats.contains(QStringLiteral("5551112233")));
    // The recipe marks this message as sent, but with the column gone that information cannot
    // reach the reader.
    EXPECT_EQ(load.stats[QStringLiteral("5551112233")].lastOutgoing, false);
    EXPECT_TRUE(load.hints.isEmpty());
    EXPECT_EQ(load.diag.value(QStringLiteral("lid_esleme_rehberden")), 1);

    Fixtures::Scratch other;
    const QString noLid = buildFolder(other, QByteArray(R"({
      "chats": [{"jid": "111@lid", "messages": [["2024-05-01T12:00:00Z", 1]]}],
      "contacts": [{"lid": "111@lid", "phone": "05551112233"}],
      "omit": {"ZWAADDRESSBOOKCONTACT": ["ZLID"]}})"));
    load = ChatSources::loadWhatsApp(noLid);
    // The address book has a usable phone number, but nothing links it to 111@lid. The chat is
    // therefore counted as unmatched, and with no person left the card is a warning.
    EXPECT_TRUE(load.stats.isEmpty());
    EXPECT_EQ(load.diag.value(QStringLiteral("lid_eslesmeyen_sohbet")), 1);
    EXPECT_EQ(load.status.state, State::warning);
}

TEST(WhatsAppReader, CardsForUnreadableSources)
{
    Lang::set(false);
    struct Case {
        const char* name;
        QByteArray recipe; // empty: no folder at all
        State state;
        QString detail;
    };
    // Followed by the folder the data is looked for in.
    const QString notInstalled = QStringLiteral(
        "There's no WhatsApp desktop data on this computer. Copy what WhatsApp's desktop data folder holds "
        "(ChatStorage.sqlite and the files beside it) into this folder and your latest chat dates will show up "
        "here: ");
    // Followed by the file.
    const QString unexpected =
        QStringLiteral("WhatsApp data isn't in the expected format; this version couldn't read it: ");
    const QString noChats = QStringLiteral(
        "WhatsApp was found but no one-to-one chats could be read. Open the app, wait for it to sync with your "
        "phone, then click Refresh.");
    // Two texts here are only beginnings, since the path they end with is not known until the
    // scratch folder of the case exists. The loop recognises them by comparing the text and
    // appends the folder or the database file; other texts are compared as they are. An address
    // book without a chat database still counts as not installed.
    const Case cases[] = {
        {"no folder", {}, State::missing, notInstalled},
        {"only the address book", R"({"chat_storage": false, "contacts": []})", State::missing, notInstalled},
        {"no chat address column", R"({"omit": {"ZWACHATSESSION": ["ZCONTACTJID"]}})", State::warning, unexpected},
        {"no message date column", R"({"omit": {"ZWAMESSAGE": ["ZMESSAGEDATE"]}})", State::warning, unexpected},
        {"no message table", R"({"omit": {"ZWAMESSAGE": ["*"]}})", State::warning, unexpected},
        {"groups only", R"({"chats": [{"jid": "1-2@g.us", "messages": [["2024-05-01T12:00:00Z", 1]]}]})",
         State::warning, noChats},
        {"empty", R"({"chats": []})", State::warning, noChats},
    };
    for (const Case& c : cases) {
        Fixtures::Scratch scratch;
        const QString dir =
            c.recipe.isEmpty() ? scratch.path(QStringLiteral("nothing")) : buildFolder(scratch, c.recipe);
        const ChatLoad load = ChatSources::loadWhatsApp(dir);
        EXPECT_EQ(load.status.state, c.state) << c.name;
        EXPECT_EQ(load.status.detail, c.detail == notInstalled ? notInstalled + dir
                                      : c.detail == unexpected
                                          ? unexpected + dir + QStringLiteral("/ChatStorage.sqlite")
                                          : c.detail)
            << c.name;
        EXPECT_TRUE(load.stats.isEmpty()) << c.name;
        EXPECT_TRUE(load.hints.isEmpty()) << c.name;
    }

    // A chat database that is not a database at all cannot be opened: a damaged file, not a
    // missing permission.
    Fixtures::Scratch scratch;
    // Written straight into the scratch folder, which is itself passed as the WhatsApp folder.
    // 8192 bytes of "x" make a file that is there and can be read, but does not begin with
    // SQLite's header.
    QFile junk(scratch.path(QStringLiteral("ChatStorage.sqlite")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    Lang::set(true);
    const ChatLoad load = ChatSources::loadWhatsApp(scratch.path());
    EXPECT_EQ(load.status.state, State::warning);
    EXPECT_TRUE(load.status.detail.startsWith(QStringLiteral("WhatsApp verisi okunamadı: ")))
        << load.status.detail.toStdString();
    // These words name the macOS permission for reading protected files. Advice to grant it would
    // be of no use to someone whose file is damaged.
    EXPECT_FALSE(load.status.detail.contains(QStringLiteral("Tam Disk Erişimi")));
    EXPECT_TRUE(load.diag.isEmpty());
    Lang::set(false);
}

// A folder that refuses a look is not "not installed": the system's refusal is a permission
// problem, as it is for a refused database.
TEST(WhatsAppReader, RefusedFolderIsAPermissionProblem)
{
    if (Fixtures::runningAsRoot())
        GTEST_SKIP() << "root reads every folder";
    Lang::set(false);
    Fixtures::Scratch scratch;
    const QString dir = buildFolder(scratch, R"({"chats": [{"jid": "905551112233@s.whatsapp.net",
                                                            "messages": [["2024-05-01T12:00:00Z", 1]]}]})");
    // Mode 0 takes away the right to look inside the folder, so even the existence of the database
    // can't be established. The mode is set back right after the load and before the checks, so
    // the folder can be entered again whatever they find.
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0), 0);
    const ChatLoad load = ChatSources::loadWhatsApp(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    EXPECT_EQ(load.status.state, State::denied);
    EXPECT_EQ(load.status.detail,
              QStringLiteral("Couldn't read WhatsApp data: its file permissions don't allow reading it."));
    EXPECT_TRUE(load.stats.isEmpty());
}

// The environment is handed over as a map, so the result doesn't depend on the variables the test
// process happens to run with. The default path under the home folder applies only when the
// variable is absent.
TEST(WhatsAppReader, FolderFromTheEnvironment)
{
    using ChatSources::Env;
    EXPECT_EQ(ChatSources::whatsAppDir(Env{{QStringLiteral("KORVALO_WHATSAPP_DIR"), QStringLiteral("/data/wa")}}),
              QStringLiteral("/data/wa"));
    // Set but empty is used as it is: the databases are then looked for at the root.
    EXPECT_EQ(ChatSources::whatsAppDir(Env{{QStringLiteral("KORVALO_WHATSAPP_DIR"), QString()}}), QString());
    EXPECT_EQ(ChatSources::whatsAppDir(Env{}),
              Paths::home() + QStringLiteral("/Library/Group Containers/group.net.whatsapp.WhatsApp.shared"));

    // A folder without the chat database reads as WhatsApp not being installed.
    Fixtures::Scratch scratch;
    const Env env{{QStringLiteral("KORVALO_WHATSAPP_DIR"), scratch.path()}};
    EXPECT_EQ(ChatSources::loadWhatsApp(ChatSources::whatsAppDir(env)).status.state, State::missing);
}

TEST(ChatSources, RangeAndSetFirst)
{
    ChatLoad load;
    // With no stats there is no first or last year, and the range is empty text.
    EXPECT_EQ(ChatSources::range(load), QString());
    load.stats[QStringLiteral("a")].perYear = {{2024, 1}};
    EXPECT_EQ(ChatSources::range(load), QStringLiteral("2024"));
    load.stats[QStringLiteral("b")].perYear = {{2019, 2}, {2021, 1}};
    // Indexing adds an entry without any years. It must not affect the range, which is taken over
    // all entries: 2019 comes from "b" and 2024 from "a".
    load.stats[QStringLiteral("c")];
    EXPECT_EQ(ChatSources::range(load), QStringLiteral("2019–2024"));
    Lang::set(false);
    // A year with five digits would become 12,000 if it went through the number format that the
    // English cards use for counts.
    load.stats[QStringLiteral("d")].perYear = {{12000, 1}};
    EXPECT_EQ(ChatSources::range(load), QStringLiteral("2019–12000")); // never grouped

    // A first date only ever moves back: 500 is taken, 700 is later and ignored, 100 is earlier
    // and replaces it. A key without stats is ignored too, as adding it would create a person with
    // no messages.
    ChatSources::setFirst(load, QStringLiteral("a"), 500);
    ChatSources::setFirst(load, QStringLiteral("a"), 700);
    EXPECT_EQ(load.stats[QStringLiteral("a")].first, 500);
    ChatSources::setFirst(load, QStringLiteral("a"), 100);
    EXPECT_EQ(load.stats[QStringLiteral("a")].first, 100);
    ChatSources::setFirst(load, QStringLiteral("unknown"), 100);
    EXPECT_FALSE(load.stats.contains(QStringLiteral("unknown")));
}

// SQLite would wait on a named pipe in place of a database for good; a link is not followed.
TEST(WhatsAppReader, PipesAndLinksInTheDatabasesPlaceAreADamagedSource)
{
    using namespace std::chrono_literals;
    Lang::set(false);
    Fixtures::Scratch scratch;
    const QString dir = buildFolder(scratch, mixedRecipe);
    const QString storage = dir + QStringLiteral("/ChatStorage.sqlite");
    // The intact database stays in the folder under another name. In the link case the link leads
    // to it, so the data behind it is readable and the refusal can only be due to the link itself.
    ASSERT_TRUE(QFile::rename(storage, dir + QStringLiteral("/real.sqlite")));
    for (const char* kind : {"pipe", "link"}) {
        SCOPED_TRACE(kind);
        // Clears the place for the next kind. In the first round there is nothing to remove,
        // because the rename has already emptied it; in the second it takes away the pipe.
        QFile::remove(storage);
        if (QByteArray(kind) == "pipe")
            Fixtures::makePipe(storage);
        else
            ASSERT_TRUE(QFile::link(dir + QStringLiteral("/real.sqlite"), storage));
        ChatLoad load;
        const auto read = [&] { load = ChatSources::loadWhatsApp(dir); };
        // Opening a named pipe for reading waits until something opens the other end. The last
        // argument does that, so a reader stuck there can be released; the time limit turns such a
        // wait into a failed check.
        EXPECT_TRUE(Fixtures::finishesWithin(10s, read, [&] { Fixtures::openPipeEnd(storage); }));
        EXPECT_EQ(load.status.state, State::warning);
        EXPECT_EQ(load.status.detail, QStringLiteral("Couldn't read WhatsApp data: ") + storage +
                                          QStringLiteral(": not a regular file (a link, named pipe or device)"));
        EXPECT_TRUE(load.stats.isEmpty());
    }
}

// A database damaged in the middle is a damaged source, never a partial count nor "wait for it to
// sync"; the same for WhatsApp's address book, which would leave chats unmatched.
TEST(WhatsAppReader, DamagedInTheMiddleIsADamagedSource)
{
    Lang::set(false);
    QJsonArray chats, contacts;
    // The chats have hidden numbers only, and each is resolved by one address book entry. Both
    // files are therefore needed for the result, and the same recipe serves for damaging either of
    // them.
    for (int n = 0; n < 400; ++n) {
        const QString lid = QString::number(1000 + n) + QStringLiteral("@lid");
        chats.append(QJsonObject{
            {QStringLiteral("jid"), lid},
            {QStringLiteral("messages"), QJsonArray{QJsonArray{QStringLiteral("2023-03-01T12:00:00Z"), 0},
                                                    QJsonArray{QStringLiteral("2024-02-01T12:00:00Z"), 1}}}});
        contacts.append(
            QJsonObject{{QStringLiteral("lid"), lid},
                        {QStringLiteral("whatsappid"), QStringLiteral("90555%1@s.whatsapp.net").arg(1000000 + n)}});
    }
    const QJsonObject recipe{{QStringLiteral("chats"), chats}, {QStringLiteral("contacts"), contacts}};
    for (const auto& [file, tree] :
         {std::pair{"/ChatStorage.sqlite", "ZWAMESSAGE"}, std::pair{"/ContactsV2.sqlite", "ZWAADDRESSBOOKCONTACT"}}) {
        SCOPED_TRACE(file);
        Fixtures::Scratch scratch;
        const QString dir = buildFolder(scratch, recipe);
        // Confirms that all 400 people are found while the files are intact. Without this, the
        // empty stats after the damage could also come from a recipe that never worked.
        ASSERT_EQ(ChatSources::loadWhatsApp(dir).stats.size(), 400);
        Fixtures::run(QStringLiteral("damage.py"), {dir + QLatin1String(file), QLatin1String(tree)});
        const ChatLoad load = ChatSources::loadWhatsApp(dir);
        EXPECT_EQ(load.status.state, State::warning);
        // The card names the damaged file, so the address book must not be reported as the chat
        // database. The last part is SQLite's own text for a corrupt file.
        EXPECT_EQ(load.status.detail, QStringLiteral("Couldn't read WhatsApp data: ") + dir + QLatin1String(file) +
                                          QStringLiteral(": database disk image is malformed"));
        EXPECT_TRUE(load.stats.isEmpty());
        EXPECT_TRUE(load.hints.isEmpty());
    }
}

// WhatsApp's address book and account list are read to match hidden-number chats: one that is
// there but cannot be read (emptied, cut short, without its table, a pipe in its place) is a
// damaged source naming the file, never "chats couldn't be matched because WhatsApp keeps their
// numbers hidden" under an "ok" card. One that is not there only matches fewer chats.
TEST(WhatsAppReader, AHelperFileThatCannotBeReadIsADamagedSource)
{
    using namespace std::chrono_literals;
    Lang::set(false);
    // Each helper file resolves exactly one chat: 111@lid is only in the address book and 222@lid
    // only in the account list. Losing one file therefore leaves one person, not none and not two.
    const QByteArray recipe = R"({"chats": [{"jid": "111@lid", "messages": [["2024-01-01T12:00:00Z", 0]]},
                                            {"jid": "222@lid", "messages": [["2024-01-01T12:00:00Z", 0]]}],
                                  "contacts": [{"lid": "111@lid", "whatsappid": "905551112233@s.whatsapp.net"}],
                                  "accounts": [{"identifier": "222@lid", "phone": "905554445566"}]})";
    struct Case {
        const char* file;
        const char* how;
        QString reason; // empty: no failure
    };
    const QString pipe = QStringLiteral("not a regular file (a link, named pipe or device)");
    // SQLite takes a file of zero bytes as a database without tables, so an emptied file fails on
    // the missing table. 50 bytes end within its 100-byte header, and that is reported as a
    // malformed file.
    const Case cases[] = {
        {"/ContactsV2.sqlite", "emptied", QStringLiteral("no such table: ZWAADDRESSBOOKCONTACT")},
        {"/LID.sqlite", "emptied", QStringLiteral("no such table: ZWAZACCOUNT")},
        {"/ContactsV2.sqlite", "cut short", QStringLiteral("database disk image is malformed")},
        {"/LID.sqlite", "no table", QStringLiteral("no such table: ZWAZACCOUNT")},
        {"/LID.sqlite", "pipe", pipe},
        {"/ContactsV2.sqlite", "pipe", pipe},
        {"/ContactsV2.sqlite", "gone", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.how);
        Fixtures::Scratch scratch;
        const QString dir = buildFolder(scratch, recipe);
        const QString file = dir + QLatin1String(c.file);
        // Comparing the const char pointers themselves would compare addresses; the view compares
        // the characters.
        const std::string_view how(c.how);
        if (how == "emptied") {
            ASSERT_TRUE(QFile::resize(file, 0));
        } else if (how == "cut short") {
            ASSERT_TRUE(QFile::resize(file, 50));
        } else if (how == "no table") {
            Fixtures::run(QStringLiteral("damage.py"),
                          {file, QStringLiteral("--drop-table"), QStringLiteral("ZWAZACCOUNT")});
        } else {
            // Shared by "pipe" and "gone": the file is removed in both cases, and only the first
            // puts something in its place.
            ASSERT_TRUE(QFile::remove(file));
            if (how == "pipe")
                Fixtures::makePipe(file);
        }
        ChatLoad load;
        const auto read = [&] { load = ChatSources::loadWhatsApp(dir); };
        EXPECT_TRUE(Fixtures::finishesWithin(10s, read, [&] { Fixtures::openPipeEnds(file); }));
        // The one case without a failure: the address book is absent, so 111@lid stays unmatched,
        // but the load goes on with the account list and must not claim that a file couldn't be
        // read.
        if (c.reason.isEmpty()) {
            EXPECT_FALSE(load.status.detail.startsWith(QStringLiteral("Couldn't read")));
            EXPECT_EQ(load.stats.size(), 1); // the account list matches one chat
            continue;
        }
        EXPECT_EQ(load.status.state, State::warning);
        EXPECT_EQ(load.status.detail,
                  QStringLiteral("Couldn't read WhatsApp data: ") + file + QStringLiteral(": ") + c.reason);
        // The chat database and the other helper file are intact here, yet nothing is kept.
        // Partial stats would leave people out without a sign of it.
        EXPECT_TRUE(load.stats.isEmpty());
    }
}
