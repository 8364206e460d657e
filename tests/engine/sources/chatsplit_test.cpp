#include "core/lang.h"
#include "engine/sources/chatsources.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>

namespace {

// Counts the statements run on a part of the messages, on every connection opened while it lives.
class PartCounter {
  public:
    PartCounter()
    {
        parts = 0;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(watch));
    }
    ~PartCounter() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(watch)); }
    PartCounter(const PartCounter&) = delete;
    PartCounter& operator=(const PartCounter&) = delete;

    static inline std::atomic<int> parts{0};

  private:
    static int onStatement(unsigned, void*, void* stmt, void*)
    {
        const QByteArray sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        if (sql.startsWith("SELECT") && (sql.contains("?1") || sql.contains("?2")))
            ++parts;
        return 0;
    }
    static int watch(sqlite3* db, const char**, const sqlite3_api_routines*)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, onStatement, nullptr);
        return SQLITE_OK;
    }
};

void expectSame(const ChatLoad& split, const ChatLoad& whole, int parts)
{
    SCOPED_TRACE(parts);
    ASSERT_EQ(split.stats.keys().size(), whole.stats.keys().size());
    for (auto it = whole.stats.cbegin(); it != whole.stats.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_TRUE(split.stats.contains(it.key()));
        const ChannelStat& s = split.stats[it.key()];
        EXPECT_EQ(s.first, it->first);
        EXPECT_EQ(s.last, it->last);
        EXPECT_EQ(s.lastOutgoing, it->lastOutgoing);
        EXPECT_EQ(s.count, it->count);
        EXPECT_EQ(s.perYear, it->perYear);
    }
    EXPECT_EQ(split.hints, whole.hints);
    EXPECT_EQ(split.diag, whole.diag);
    EXPECT_EQ(split.status.state, whole.status.state);
    EXPECT_EQ(split.status.detail, whole.status.detail);
}

const Date now = 757000000; // 2024-12-28

// A WhatsApp folder built from a recipe of the fixture builder.
QString whatsAppFolder(Fixtures::Scratch& scratch, const QByteArray& recipe)
{
    return Fixtures::runWithRecipe(QStringLiteral("whatsapp.py"), scratch.path(QStringLiteral("WhatsApp")), recipe,
                                   scratch);
}

} // namespace

// Every way of cutting a small table of messages into parts, from two parts to one per message,
// gives what the whole statement gives. The chats put the cases at the edges of the parts: a
// chat's first message in one part and its last in another, equal latest dates in two parts with
// opposite directions (the first message met decides), one number under two addresses with equal
// latest dates (the address SQLite returns first decides), years that end in one part and begin
// in the next, and a message without a date.
TEST(SplitStatements, WhatsAppPartsMergeIntoTheWholeStatement)
{
    Lang::set(false);
    Fixtures::Scratch scratch;
    const QString dir = whatsAppFolder(scratch, QByteArray(R"({
      "chats": [
        {"jid": "905551112233@s.whatsapp.net", "name": "Ali",
         "messages": [["2024-01-01T10:00:00Z", 1], ["2023-05-05T10:00:00Z", 0], ["2024-01-01T10:00:00Z", 0],
                      ["2023-12-31T23:59:59Z", 1], ["2024-01-01T10:00:00Z", 1]]},
        {"jid": "905554445566@s.whatsapp.net", "name": "Can",
         "messages": [["2022-01-01T00:00:00Z", 0], ["2020-02-02T00:00:00Z", 1], {"date": null, "from_me": 1},
                      ["2022-12-31T23:00:00Z", 1], {"raw": "2023-01-01", "from_me": 1}, [-200000000.0, 1],
                      [758000000.0, 0]]},
        {"jid": "111@lid", "messages": [["2024-06-01T08:00:00Z", 1]]},
        {"jid": "905557778899@s.whatsapp.net", "name": "Ece",
         "messages": [["2024-06-01T08:00:00Z", 0], ["2021-03-03T03:03:03Z", 0]]},
        {"jid": "905550001122@s.whatsapp.net", "messages": [["2024-06-01T08:00:00Z", 0]]}
      ],
      "contacts": [{"lid": "111@lid", "whatsappid": "905557778899@s.whatsapp.net"}]})"));
    const ChatLoad whole = ChatSources::loadWhatsApp(dir, now);
    // The first of the equal latest messages decides, as the whole statement meets them.
    EXPECT_EQ(whole.stats[QStringLiteral("5551112233")].lastOutgoing, true);
    EXPECT_EQ(whole.stats[QStringLiteral("5557778899")].lastOutgoing, true);
    EXPECT_EQ(whole.stats[QStringLiteral("5554445566")].first, Fixtures::date("2020-02-02T00:00:00Z"));
    EXPECT_TRUE(whole.status.detail.contains(QStringLiteral(" 3 messages were left out: ")))
        << whole.status.detail.toStdString();

    QThreadPool pool;
    pool.setMaxThreadCount(3);
    for (int parts = 2; parts <= 14; ++parts) {
        PartCounter counter;
        expectSame(ChatSources::loadWhatsApp(dir, now, {&pool, parts}), whole, parts);
        EXPECT_GT(PartCounter::parts, 0) << parts; // the statements were really split
    }
}

// Without a count of parts a statement is split over the pool's free threads and the thread that
// asks: a pool whose threads are all busy runs it whole, an idle one splits it; both give the same.
TEST(SplitStatements, PartsFollowThePoolsFreeThreads)
{
    Lang::set(false);
    Fixtures::Scratch scratch;
    const QString dir = whatsAppFolder(scratch, QByteArray(R"({
      "chats": [
        {"jid": "905551112233@s.whatsapp.net", "messages": [["2024-01-01T10:00:00Z", 1], ["2023-05-05T10:00:00Z", 0],
                                                            ["2022-01-01T10:00:00Z", 0], ["2021-12-31T23:59:59Z", 1]]},
        {"jid": "905554445566@s.whatsapp.net", "messages": [["2022-01-01T00:00:00Z", 0], ["2020-02-02T00:00:00Z", 1]]}
      ]})"));
    const ChatLoad whole = ChatSources::loadWhatsApp(dir, now);
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    {
        PartCounter counter;
        expectSame(ChatSources::loadWhatsApp(dir, now, {&pool, 0}), whole, 0);
        EXPECT_GT(PartCounter::parts, 0);
    }
    QSemaphore started, release;
    for (int k = 0; k < pool.maxThreadCount(); ++k)
        pool.start([&] {
            started.release();
            release.acquire();
        });
    started.acquire(pool.maxThreadCount());
    {
        PartCounter counter;
        expectSame(ChatSources::loadWhatsApp(dir, now, {&pool, 0}), whole, 0);
        EXPECT_EQ(PartCounter::parts, 0);
    }
    release.release(pool.maxThreadCount());
}

// The same for Messages, which reads its messages in the order of their stored dates: seconds and
// nanoseconds that give one whole second are met in stored order, whatever their row ids, and two
// handles of one address (another service) are one group.
TEST(SplitStatements, MessagesPartsMergeIntoTheWholeStatement)
{
    Lang::set(false);
    Fixtures::Scratch scratch;
    const QString path =
        Fixtures::runWithRecipe(QStringLiteral("messages.py"), scratch.path(QStringLiteral("chat.db")), QByteArray(R"({
      "handles": ["+905551112233", "+905554445566", {"id": "+905551112233", "service": "iMessage"}, "ali@example.com"],
      "messages": [
        {"handle": 1, "raw": 745000000000000005, "from_me": 0},
        {"handle": 1, "raw": 745000000, "from_me": 1},
        {"handle": 3, "raw": 745000000, "from_me": 0},
        {"handle": 2, "date": "2023-12-31T23:59:59Z", "from_me": 1},
        {"handle": 2, "date": "2024-01-01T00:00:00Z", "from_me": 0},
        {"handle": 2, "date": "2019-07-07T07:07:07Z", "from_me": 1},
        {"handle": 3, "date": "2018-01-01T00:00:00Z", "from_me": 1},
        {"handle": 4, "date": "2024-01-01T00:00:00Z", "unit": "s", "from_me": 1},
        {"handle": 4, "date": "2024-01-01T00:00:00Z", "from_me": 0},
        {"handle": 1, "raw": 0, "from_me": 1},
        {"handle": 2, "raw": "2024-05-01 10:00:00", "from_me": 1},
        {"handle": 1, "raw": 758000000, "from_me": 1},
        {"handle": 4, "raw": 758000000000000000, "from_me": 0}
      ]})"),
                                scratch);
    const ChatLoad whole = ChatSources::loadMessages(path, now);
    // Stored seconds come before the same second in nanoseconds.
    EXPECT_EQ(whole.stats[QStringLiteral("5551112233")].lastOutgoing, true);
    EXPECT_EQ(whole.stats[QStringLiteral("mail:ali@example.com")].lastOutgoing, true);
    // A text and two dates after the day after `now` are left out, by the parts as by the whole.
    EXPECT_TRUE(whole.status.detail.endsWith(
        QStringLiteral(" 3 messages were left out: their dates aren't numbers, or are before 1995 or after tomorrow.")))
        << whole.status.detail.toStdString();

    QThreadPool pool;
    pool.setMaxThreadCount(3);
    for (int parts = 2; parts <= 12; ++parts) {
        PartCounter counter;
        expectSame(ChatSources::loadMessages(path, now, {&pool, parts}), whole, parts);
        EXPECT_GT(PartCounter::parts, 0) << parts;
    }
}
