/*
 * Checks how ChatSources::loadMessages turns a Messages database into statistics per
 * correspondent, diagnostic counters and the status shown on a card, and how messagesPath picks
 * the file. A typical test describes handles and messages in a JSON recipe, has a fixture script
 * write them as chat.db, loads that file and compares the returned ChatLoad. Sources that can't be
 * read are covered too: they must end in a status that says why, not in a partial result. The
 * language chosen with Lang::set outlasts a test, so tests that switch to Turkish set it back to
 * English at their end.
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

namespace {

using State = SourceStatus::State;

// Writes the chat.db that `recipe` describes (see tests/fixtures/messages.py) and returns its path.
QString buildDatabase(const Fixtures::Scratch& scratch, const QByteArray& recipe)
{
    // The file name is fixed, so a second call with the same Scratch would write to the same path.
    // A test that needs two databases at once takes two Scratch objects.
    return Fixtures::runWithRecipe(QStringLiteral("messages.py"), scratch.path(QStringLiteral("chat.db")), recipe,
                                   scratch);
}

} // namespace

// Handles that spell one number differently must merge under one key, and a date's unit must be
// told from its size. The expected values below follow from the eleven messages in the recipe.
TEST(MessagesReader, KeysDatesAndDirections)
{
    Fixtures::Scratch scratch;
    // Handles 1 and 2 are one number spelled twice; 3 an e-mail address; 4 a sender shown by name;
    // 5 a short code; 6 the same number once more under another service. Dates mix seconds and
    // nanoseconds, as real databases do.
    const QString path = buildDatabase(scratch, QByteArray(R"({
      "handles": ["+90 555 111 22 33", "05551112233", "Ali@Example.com", "Garanti BBVA", "4663",
                  {"id": "+905551112233", "service": "SMS"}, "+905554445566", "+905557778899"],
      "messages": [
        [1, "2019-03-01T12:00:00Z", 1],
        {"handle": 2, "date": "2024-02-01T12:00:00Z", "unit": "s", "from_me": 0},
        {"handle": 6, "date": "2023-07-01T12:00:00Z", "from_me": 1},
        [3, "2022-01-01T12:00:00Z", 1],
        [4, "2024-01-01T12:00:00Z", 1],
        [5, "2021-06-01T12:00:00Z", 0],
        {"handle": 1, "raw": 0, "from_me": 1},
        {"handle": 1, "raw": -5, "from_me": 1},
        {"handle": 7, "raw": 1000000000001, "from_me": 1},
        {"handle": 8, "raw": 1000000000000, "from_me": 0},
        {"handle": 8, "raw": 699999999, "from_me": 1}
      ]})"));
    const ChatLoad load = ChatSources::loadMessages(path);

    // The key of a Turkish number is its last ten digits, so +90 and the leading 0 both disappear.
    // An e-mail address is lowercased and prefixed with "mail:", and a short code stays as it is.
    // The sender shown by name gets no key, although handle 4 has a message with a good date.
    EXPECT_EQ(QSet<QString>(load.stats.keyBegin(), load.stats.keyEnd()),
              (QSet<QString>{QStringLiteral("5551112233"), QStringLiteral("mail:ali@example.com"),
                             QStringLiteral("4663"), QStringLiteral("5554445566"), QStringLiteral("5557778899")}));
    EXPECT_TRUE(load.hints.isEmpty());

    // Three spellings of one number add up; dates of 0 and below do not count.
    const ChannelStat& number = load.stats[QStringLiteral("5551112233")];
    // One message each from handles 1 (2019), 2 (2024) and 6 (2023). The raw dates 0 and -5 also
    // belong to handle 1 and would make this 5 if they counted.
    EXPECT_EQ(number.count, 3);
    EXPECT_EQ(number.first, Fixtures::date("2019-03-01T12:00:00Z"));
    EXPECT_EQ(number.last, Fixtures::date("2024-02-01T12:00:00Z"));
    // The newest of the three is the one from handle 2, which is incoming. The direction has to
    // come from the message with the latest date, whichever handle it hangs on.
    EXPECT_EQ(number.lastOutgoing, false);
    EXPECT_EQ(number.seconds, 0);
    EXPECT_EQ(number.perYear, (YearCounts{{2019, 1}, {2023, 1}, {2024, 1}}));
    EXPECT_EQ(load.stats[QStringLiteral("mail:ali@example.com")].lastOutgoing, true);

    // Just above 10^12 is nanoseconds (1000 whole seconds); 10^12 itself is seconds, in a year past
    // 9999, so that message has no date: it does not count, and the card says it was left out.
    const ChannelStat& nanos = load.stats[QStringLiteral("5554445566")];
    EXPECT_EQ(nanos.first, 1000);
    EXPECT_EQ(nanos.last, 1000);
    EXPECT_EQ(nanos.perYear, (YearCounts{{2001, 1}}));
    const ChannelStat& seconds = load.stats[QStringLiteral("5557778899")];
    // The dropped message of handle 8 is incoming and has the larger raw value. If it counted, the
    // count would be 2, and both the last date and its direction would change.
    EXPECT_EQ(seconds.count, 1);
    EXPECT_EQ(seconds.last, 699999999);
    EXPECT_EQ(seconds.lastOutgoing, true);
    EXPECT_EQ(seconds.first, 699999999);

    EXPECT_EQ(load.diag.value(QStringLiteral("kisi")), 5);
    // Of eleven messages, three belong to the merged number and one each to the other four keys: 3
    // + 4 = 7. The four not counted are the one from the named sender and those with raw dates 0,
    // -5 and 10^12.
    EXPECT_EQ(load.diag.value(QStringLiteral("mesaj")), 7);
    EXPECT_EQ(load.status.id, QStringLiteral("messages"));
    EXPECT_EQ(symbolName(load.status.icon), QStringLiteral("message.fill"));
    EXPECT_EQ(load.status.action, SourceStatus::Action::none);
    EXPECT_EQ(load.status.state, State::warning);
    // Only the message dated 10^12 is reported as left out. The dates 0 and -5 and the named
    // sender's message are skipped without being mentioned, so this number isn't simply all
    // messages minus the counted ones.
    EXPECT_TRUE(load.status.detail.endsWith(
        QStringLiteral(" 1 message was left out: its date isn't a number, or is before 1995 or after tomorrow.")))
        << load.status.detail.toStdString();
}

TEST(MessagesReader, YearsAreUtcYears)
{
    Fixtures::Scratch scratch;
    // The same two moments in nanoseconds and in seconds: 23:30 on 31 December five hours west of
    // UTC counts for the next year, 00:30 on 1 January three hours east for the previous one.
    const QString path = buildDatabase(scratch, QByteArray(R"({
      "handles": ["+905551112233"],
      "messages": [[1, "2023-12-31T23:30:00-05:00", 1], [1, "2024-01-01T00:30:00+03:00", 0],
                   {"handle": 1, "date": "2023-12-31T23:30:00-05:00", "unit": "s", "from_me": 1},
                   {"handle": 1, "date": "2024-01-01T00:30:00+03:00", "unit": "s", "from_me": 0}]})"));
    const ChatLoad load = ChatSources::loadMessages(path);
    const ChannelStat& stat = load.stats[QStringLiteral("5551112233")];
    // 23:30 at -05:00 is 04:30 UTC on 1 January 2024, and 00:30 at +03:00 is 21:30 UTC on 31
    // December 2023. Each moment appears twice, once per unit, hence two messages in each year.
    // Going by the local dates would swap the years but give the same counts, so the first and
    // last dates below matter as well.
    EXPECT_EQ(stat.perYear, (YearCounts{{2023, 2}, {2024, 2}}));
    EXPECT_EQ(stat.last, Fixtures::date("2024-01-01T04:30:00Z"));
    // The final row of the recipe is incoming but holds the earlier moment. Taking the direction
    // from row order instead of from the date would give false here.
    EXPECT_EQ(stat.lastOutgoing, true);
    EXPECT_EQ(stat.first, Fixtures::date("2023-12-31T21:30:00Z"));
    EXPECT_EQ(load.diag.value(QStringLiteral("yillar")), QStringLiteral("2023–2024"));
}

TEST(MessagesReader, CardTexts)
{
    Fixtures::Scratch one;
    const QString single = buildDatabase(one, QByteArray(R"({"handles": ["+905551112233"],
        "messages": [[1, "2021-05-01T12:00:00Z", 1], [1, "2024-05-01T12:00:00Z", 0]]})"));

    // A thousand people is the smallest number that shows whether the card groups digits: English
    // writes 1,000 and Turkish 1000.
    QJsonArray handles;
    QJsonArray messages;
    for (int i = 0; i < 1000; ++i) {
        // Adding i to 1000000 keeps seven digits after +90555, so each handle becomes a different
        // ten-digit number and none of them merge.
        handles.append(QStringLiteral("+90555%1").arg(1000000 + i));
        // Recipes count handles from 1, so the handle appended at index i is addressed as i + 1.
        messages.append(QJsonArray{i + 1, QStringLiteral("2024-05-01T12:00:00Z"), 1});
    }
    Fixtures::Scratch many;
    const QString thousand = buildDatabase(
        many, QJsonDocument(QJsonObject{{QStringLiteral("handles"), handles}, {QStringLiteral("messages"), messages}})
                  .toJson(QJsonDocument::Compact));

    struct Case {
        QString path;
        bool turkish;
        QString detail;
    };
    // The pairs also cover singular against plural in English, and a span of years against a
    // single year, which is written once and not as 2024–2024.
    const Case cases[] = {
        {single, false, QStringLiteral("Conversations with 1 person, 2021–2024.")},
        {single, true, QStringLiteral("1 kişiyle yazışma, 2021–2024.")},
        {thousand, false, QStringLiteral("Conversations with 1,000 people, 2024.")},
        {thousand, true, QStringLiteral("1000 kişiyle yazışma, 2024.")},
    };
    for (const Case& c : cases) {
        Lang::set(c.turkish);
        const ChatLoad load = ChatSources::loadMessages(c.path);
        EXPECT_EQ(load.status.state, State::ok);
        EXPECT_EQ(load.status.title, c.turkish ? QStringLiteral("Mesajlar (iMessage / SMS)")
                                               : QStringLiteral("Messages (iMessage / SMS)"));
        EXPECT_EQ(load.status.detail, c.detail);
    }
    // KeysDatesAndDirections compares English text without choosing a language itself, so leaving
    // Turkish set could break it, depending on the order in which tests run.
    Lang::set(false);
}

// A date that is no number (a text SQLite would read as 0, 2001-01-01, or as a small number), or
// one after the day after now, in seconds or in nanoseconds, is no date: its message is left out of
// every count, and the card says how many were, in both languages.
TEST(MessagesReader, DatesThatAreNoDatesAreLeftOutAndCounted)
{
    // Passing a fixed now keeps the limit independent of the clock. One day is 86400 seconds, so
    // the last accepted date is 757000000 + 86400 = 757086400, and 757086401 is already too late,
    // in either unit.
    const Date now = 757000000; // 2024-12-28
    Fixtures::Scratch scratch;
    const QString path = buildDatabase(scratch, QByteArray(R"({
      "handles": ["+905551112233", "+905554445566", "+905557778899"],
      "messages": [
        [1, "2024-05-01T12:00:00Z", 0],
        {"handle": 1, "raw": "2024-06-01 10:00:00", "from_me": 1},
        {"handle": 1, "raw": "abc", "from_me": 1},
        {"handle": 2, "raw": "2024-06-01 10:00:00", "from_me": 1},
        [3, "2023-03-03T03:03:03Z", 0],
        {"handle": 3, "raw": 757086400, "from_me": 0},
        {"handle": 3, "raw": 757086401, "from_me": 1},
        {"handle": 3, "raw": 757086401000000000, "from_me": 1},
        {"handle": 3, "raw": 200000000000, "from_me": 1}
      ]})"));
    const ChatLoad load = ChatSources::loadMessages(path, now);
    // Handle 2 has nothing but a text date, so its number must not appear at all, not even with a
    // count of 0.
    EXPECT_EQ(QSet<QString>(load.stats.keyBegin(), load.stats.keyEnd()),
              (QSet<QString>{QStringLiteral("5551112233"), QStringLiteral("5557778899")}));
    const ChannelStat& texts = load.stats[QStringLiteral("5551112233")];
    EXPECT_EQ(texts.count, 1);
    EXPECT_EQ(texts.first, Fixtures::date("2024-05-01T12:00:00Z"));
    EXPECT_EQ(texts.last, Fixtures::date("2024-05-01T12:00:00Z"));
    EXPECT_EQ(texts.lastOutgoing, false);
    const ChannelStat& ahead = load.stats[QStringLiteral("5557778899")];
    // The other three messages of handle 3 are left out: one second past the limit in seconds, the
    // same in nanoseconds, and 200000000000, which lies below 10^12 and so is read as seconds far
    // in the future. All three are outgoing, so counting any of them would also turn lastOutgoing
    // to true.
    EXPECT_EQ(ahead.count, 2); // up to a day after now counts
    EXPECT_EQ(ahead.last, 757086400);
    EXPECT_EQ(ahead.lastOutgoing, false);
    EXPECT_EQ(ahead.perYear, (YearCounts{{2023, 1}, {2024, 1}}));
    EXPECT_EQ(load.diag.value(QStringLiteral("mesaj")), 3);

    struct Case {
        const char* name;
        QString path;
        bool turkish;
        QString detail;
    };
    Fixtures::Scratch onlyTexts;
    const QString none = buildDatabase(onlyTexts, QByteArray(R"({"handles": ["+905551112233"],
        "messages": [{"handle": 1, "raw": "2024-06-01 10:00:00", "from_me": 1}]})"));
    // The six left out in the first database are two of handle 1, one of handle 2 and three of
    // handle 3. In the second nothing is left to count, so the card says the dates couldn't be
    // read instead of giving people and years.
    const Case cases[] = {
        {"some", path, false,
         QStringLiteral("Conversations with 2 people, 2023–2024. 6 messages were left out: their dates aren't numbers, "
                        "or are before 1995 or after tomorrow.")},
        {"some", path, true,
         QStringLiteral("2 kişiyle yazışma, 2023–2024. Tarihi okunamayan 6 mesaj sayılmadı: tarih sayı değil, "
                        "1995'ten önce ya da yarından sonra.")},
        {"all", none, false,
         QStringLiteral("Messages was found but the dates of its conversations couldn't be read. 1 message was left "
                        "out: its date isn't a number, or is before 1995 or after tomorrow.")},
        {"all", none, true,
         QStringLiteral("Mesajlar bulundu ama yazışmaların tarihleri okunamadı. Tarihi okunamayan 1 mesaj sayılmadı: "
                        "tarih sayı değil, 1995'ten önce ya da yarından sonra.")},
    };
    for (const Case& c : cases) {
        Lang::set(c.turkish);
        const ChatLoad read = ChatSources::loadMessages(c.path, now);
        EXPECT_EQ(read.status.state, State::warning) << c.name;
        EXPECT_EQ(read.status.detail, c.detail) << c.name;
    }
    Lang::set(false);
}

TEST(MessagesReader, CardsForUnreadableSources)
{
    Lang::set(false);
    const QString missing = QStringLiteral(
        "There's no Messages data on this computer. If the Messages database (chat.db) is copied here, your "
        "iMessage conversations will appear.");
    // Followed by the file.
    const QString unexpected =
        QStringLiteral("Messages data isn't in the expected format; this version couldn't read it: ");
    const QString empty = QStringLiteral(
        "Messages was found but has no conversations in it. The messages on your iPhone appear once they're "
        "synced to the Messages database.");
    struct Case {
        const char* name;
        QByteArray recipe; // empty: no file
        State state;
        // Written in one of three forms: a full text, the unexpected text that still needs the
        // path after it, or an ending that starts with a colon and goes behind the path. The path
        // is only known once the case has its own Scratch.
        QString detail;
        // True where the database could be read but gave no one to count: the counter is then
        // present and 0. Where the read failed or there was no file, the counter must be absent.
        bool counters;
    };
    const Case cases[] = {
        {"no file", {}, State::missing, missing, false},
        {"no address column", R"({"omit": {"handle": ["id"]}})", State::warning, unexpected, false},
        {"no handle column", R"({"omit": {"message": ["handle_id"]}})", State::warning, unexpected, false},
        {"no handle table", R"({"omit": {"handle": ["*"]}})", State::warning, unexpected, false},
        // The statements themselves fail without a date or direction column: a failure of the read
        // naming the file and the column, never a Messages without conversations.
        {"no date column", R"({"handles": ["+905551112233"], "messages": [[1, "2024-05-01T12:00:00Z", 1]],
                              "omit": {"message": ["date"]}})",
         State::warning, QStringLiteral(": no such column: m.date"), false},
        {"no direction column", R"({"handles": ["+905551112233"], "messages": [[1, "2024-05-01T12:00:00Z", 1]],
                                   "omit": {"message": ["is_from_me"]}})",
         State::warning, QStringLiteral(": no such column: m.is_from_me"), false},
        {"names only", R"({"handles": ["Garanti BBVA"], "messages": [[1, "2024-05-01T12:00:00Z", 1]]})", State::warning,
         empty, true},
        {"empty", R"({})", State::warning, empty, true},
    };
    for (const Case& c : cases) {
        Fixtures::Scratch scratch;
        // Only a recipe of zero bytes means no file. The case named "empty" passes {}, which is
        // two bytes long, so it does get a database, one without handles or messages.
        const QString path =
            c.recipe.isEmpty() ? scratch.path(QStringLiteral("chat.db")) : buildDatabase(scratch, c.recipe);
        const ChatLoad load = ChatSources::loadMessages(path);
        EXPECT_EQ(load.status.state, c.state) << c.name;
        EXPECT_EQ(load.status.detail, c.detail.startsWith(QLatin1Char(':'))
                                          ? QStringLiteral("Couldn't read Messages data: ") + path + c.detail
                                      : c.detail == unexpected ? unexpected + path
                                                               : c.detail)
            << c.name;
        EXPECT_TRUE(load.stats.isEmpty()) << c.name;
        // An invalid QVariant stands for a counter that isn't there, which keeps "read, and found
        // nobody" apart from "not read".
        EXPECT_EQ(load.diag.value(QStringLiteral("kisi")), c.counters ? QVariant(0) : QVariant()) << c.name;
    }

    Fixtures::Scratch scratch;
    QFile junk(scratch.path(QStringLiteral("chat.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Eight kilobytes of one letter lack the header that SQLite expects at the start of a
    // database, so the file exists and opens but can't be read as one.
    junk.write(QByteArray(8192, 'x'));
    // QFile buffers what is written, so the file has to be closed before the reader opens it by
    // name.
    junk.close();
    const ChatLoad load = ChatSources::loadMessages(junk.fileName());
    EXPECT_EQ(load.status.state, State::warning);
    EXPECT_TRUE(load.status.detail.startsWith(QStringLiteral("Couldn't read Messages data: ")))
        << load.status.detail.toStdString();
}

// Only the operating system's refusal means the permission is missing.
TEST(MessagesReader, RefusedDatabaseAsksForFullDiskAccess)
{
    // Permission bits don't stop root, so the load below would succeed and the test would fail for
    // no fault of the reader.
    if (Fixtures::runningAsRoot())
        GTEST_SKIP() << "root reads every file";
    Lang::set(false);
    Fixtures::Scratch scratch;
    const QString path =
        buildDatabase(scratch, R"({"handles": ["+905551112233"], "messages": [[1, "2024-05-01T12:00:00Z", 1]]})");
    // The owner keeps only the right to write, so opening for reading is refused. This has to
    // follow the build, which writes the file, and it is asserted because without it the load
    // would simply work.
    ASSERT_TRUE(QFile(path).setPermissions(QFileDevice::WriteOwner));
    const ChatLoad refused = ChatSources::loadMessages(path);
    EXPECT_EQ(refused.status.state, State::denied);
    EXPECT_EQ(refused.status.detail,
              QStringLiteral("Couldn't read Messages data: its file permissions don't allow reading it."));
}

// SQLite would wait on a named pipe in place of the database or of its journal for good.
TEST(MessagesReader, PipesInTheDatabasesPlaceAreADamagedSource)
{
    using namespace std::chrono_literals;
    Lang::set(false);
    Fixtures::Scratch scratch;
    const QString db =
        buildDatabase(scratch, R"({"handles": ["+905551112233"], "messages": [[1, "2024-05-01T12:00:00Z", 1]]})");
    // SQLite names the write-ahead log after the database with -wal added, so the pipe sits where
    // it would look for one. The database itself remains an ordinary file with a readable
    // conversation.
    Fixtures::makePipe(db + QStringLiteral("-wal"));
    const QString pipe = Fixtures::makePipe(scratch.path(QStringLiteral("pipe.db")));
    for (const QString& path : {db, pipe}) {
        SCOPED_TRACE(path.toStdString());
        ChatLoad load;
        // Opening a pipe for reading blocks until something opens the other end. The load is
        // therefore handed over as a function and given ten seconds, so that a reader that waits
        // shows up as a failure here.
        const auto read = [&] { load = ChatSources::loadMessages(path); };
        EXPECT_TRUE(Fixtures::finishesWithin(10s, read, [&] { Fixtures::openPipeEnds(path); }));
        EXPECT_EQ(load.status.state, State::warning);
        EXPECT_TRUE(load.status.detail.startsWith(QStringLiteral("Couldn't read Messages data: ")))
            << load.status.detail.toStdString();
        EXPECT_TRUE(load.stats.isEmpty());
    }
}

// A database damaged in the middle is a damaged source, not "no conversations" nor a partial count.
TEST(MessagesReader, DamagedInTheMiddleIsADamagedSource)
{
    Lang::set(false);
    Fixtures::Scratch scratch;
    const QString path = scratch.path(QStringLiteral("chat.db"));
    Fixtures::run(QStringLiteral("messages.py"), {path, QStringLiteral("--count"), QStringLiteral("3000")});
    // Loading the intact database first shows that the fixture is good, so the warning further
    // down can only come from the damage.
    ASSERT_EQ(ChatSources::loadMessages(path).status.state, State::ok);
    // The statements read the messages through this index.
    Fixtures::run(QStringLiteral("damage.py"), {path, QStringLiteral("message_idx_handle")});
    const ChatLoad load = ChatSources::loadMessages(path);
    EXPECT_EQ(load.status.state, State::warning);
    // The ending is SQLite's own message for a corrupt database, placed after the path.
    EXPECT_EQ(load.status.detail, QStringLiteral("Couldn't read Messages data: ") + path +
                                      QStringLiteral(": database disk image is malformed"));
    EXPECT_TRUE(load.stats.isEmpty());
    // Messages read before the damaged place was reached must leave no trace, neither in the
    // statistics nor in the counters.
    EXPECT_TRUE(load.diag.isEmpty());
}

TEST(MessagesReader, PathFromTheEnvironment)
{
    using ChatSources::Env;
    // The environment is passed in as a value, so the three cases can be tried without changing
    // the variables of the test process.
    EXPECT_EQ(ChatSources::messagesPath(Env{{QStringLiteral("KORVALO_MESSAGES"), QStringLiteral("/data/chat.db")}}),
              QStringLiteral("/data/chat.db"));
    // A variable that is set but empty still wins over the default. Only when it is absent, as in
    // the next line, is the path under the home directory used.
    EXPECT_EQ(ChatSources::messagesPath(Env{{QStringLiteral("KORVALO_MESSAGES"), QString()}}), QString());
    EXPECT_EQ(ChatSources::messagesPath(Env{}), Paths::home() + QStringLiteral("/Library/Messages/chat.db"));
    // Set to an empty value: no file there, so nothing to read.
    EXPECT_EQ(ChatSources::loadMessages(QString()).status.state, State::missing);
}
