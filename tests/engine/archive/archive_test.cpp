/*
 * Runs the archive store against real SQLite files in scratch folders and checks both what its
 * methods return and what the file then holds. A second connection on the same path reads rows,
 * plants bad ones, adds triggers or holds a transaction, so the checks don't rest on the store's
 * own view. Small builders supply calls and chat rows; the tests write, reopen or damage the file
 * and compare. The loader tests reach the archive through an environment variable, which has to be
 * set before their first call. Tests that compare messages set the global language first, since
 * the wording follows it.
 */
#include "core/lang.h"
#include "core/paths.h"
#include "engine/archive/archivestore.h"
#include "engine/load/loader.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <latch>
#include <thread>

namespace {

// A connection of the test's own, to look at and tamper with the file behind the store's back.
class Raw {
  public:
    // Opens for reading and writing without the create flag, so the file must already exist: a
    // store has to have opened the path before this is built on it.
    explicit Raw(const QString& path)
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        db_ = SQLiteConnection(db);
        // Waits up to ten seconds for a lock. Without it, a statement that meets the store's own
        // write on the same file would fail at once with a busy error.
        sqlite3_busy_timeout(db, 10000);
    }
    // ASSERT_EQ needs a void function and leaves only that function when it fails, so a failed
    // statement marks the test as failed while the calling test runs on.
    void exec(const char* sql) { ASSERT_EQ(db_.exec(sql), SQLITE_OK) << db_.errorMessage().toStdString(); }
    // The rows of a query, each as its columns' text joined by "|" ("NULL" for NULL).
    QStringList rows(const char* sql) const
    {
        QStringList out;
        db_.query(sql, [&](SQLiteStatement& s) {
            QStringList cols;
            // The column count comes from the statement, so one helper serves any query. Values
            // are read as text: a REAL 1 arrives as "1.0", an INTEGER 7 as "7", and expected
            // strings must be written that way.
            for (int i = 0; i < sqlite3_column_count(s.get()); ++i)
                cols << (s.isNull(i) ? QStringLiteral("NULL") : s.string(i));
            out << cols.join(QLatin1Char('|'));
        });
        return out;
    }
    // The bare handle is for SQLite calls that the wrapper isn't used for here: changing a
    // connection option, and committing from another thread.
    sqlite3* handle() const { return db_.handle(); }

  private:
    SQLiteConnection db_;
};

// Builds an answered call. The raw number differs from the key, so a mix-up of the two columns
// would show, and a name is filled in so that a test can prove it isn't stored.
CallRecord call(const QString& key, Date date, double duration = 60, bool outgoing = true)
{
    CallRecord c;
    c.key = key;
    c.raw = QStringLiteral("+90 ") + key;
    c.date = date;
    c.duration = duration;
    c.outgoing = outgoing;
    c.answered = true;
    c.callName = QStringLiteral("Ayşe");
    return c;
}

// The last argument is the direction of the year's last message; it comes back as lastOutgoing
// when that year holds the newest date.
ChatYearRow chatRow(const QString& key, int year, qint64 count, Date last, bool out)
{
    return ChatYearRow{key, year, count, last, out};
}

// Gives the permission bits alone: the mask drops the file type. A failed stat gives mode_t(-1),
// which no masked value can equal, so a missing file fails a comparison with any real mode.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 0777;
}

// Sorted here because the tests don't rely on the order in which the store hands out rows.
QList<Date> storedDates(const ArchiveStore& store)
{
    QList<Date> dates;
    for (const CallRecord& c : store.allCalls())
        dates << c.date;
    std::sort(dates.begin(), dates.end());
    return dates;
}

} // namespace

// Rounding happens before duplicates are judged, so the returned count is of rows really stored.
// With 99.6 and 100.2 both times become 100, the second meets the first, and add returns 1.
TEST(ArchiveStore, CallTimesAreRoundedToWholeSeconds)
{
    struct Case {
        QList<Date> dates;
        qint64 added;
        QList<Date> stored;
    };
    const QList<Case> cases = {
        {{100.4, 100.6}, 2, {100, 101}},
        {{99.6, 100.2}, 1, {100}}, // both round to 100: one row, the second not counted
        {{100.5}, 1, {101}},       // halves away from zero
        {{-100.5}, 1, {-101}},
        {{100.0, 100.0}, 1, {100}},
    };
    Fixtures::Scratch scratch;
    int n = 0;
    for (const Case& c : cases) {
        // A new file for each case, since they share one phone key: the 100 stored by the first
        // case would make the second case's 100 a duplicate and its count 0 instead of 1.
        ArchiveStore store(scratch.path(QStringLiteral("a%1.sqlite").arg(n++)));
        QList<CallRecord> calls;
        for (Date d : c.dates)
            calls << call(QStringLiteral("5321112233"), d);
        EXPECT_EQ(store.add(calls, QStringLiteral("mac")), c.added) << c.dates.first();
        EXPECT_EQ(storedDates(store), c.stored) << c.dates.first();
    }
}

TEST(ArchiveStore, CallsAreStoredOnceAndReadBack)
{
    Fixtures::Scratch scratch;
    ArchiveStore store(scratch.path(QStringLiteral("arsiv.sqlite")));
    // Two calls share a date and two share a key, so three stored rows prove that neither the key
    // nor the date alone identifies a call.
    const QList<CallRecord> calls = {call(QStringLiteral("a"), 10, 5, true), call(QStringLiteral("b"), 10, 0, false),
                                     call(QStringLiteral("a"), 20, 7.5, false)};
    EXPECT_EQ(store.add(calls, QStringLiteral("mac")), 3);
    // The same calls from another source add nothing and don't take the rows over: the source
    // counts further down still give all three to the first source.
    EXPECT_EQ(store.add(calls, QStringLiteral("yedek iPhone14,2 ?")), 0);
    // The type is spelled out because add takes a list of calls or a hash of dates, and bare
    // braces would fit both.
    EXPECT_EQ(store.add(QList<CallRecord>{}, QStringLiteral("mac")), 0);

    QList<CallRecord> back = store.allCalls();
    // Ordering by key, then date, gives a/10, a/20, b/10, so index 1 is the incoming call of 7.5
    // seconds that the checks below expect.
    std::sort(back.begin(), back.end(),
              [](auto& x, auto& y) { return std::tie(x.key, x.date) < std::tie(y.key, y.date); });
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[1].key, QStringLiteral("a"));
    EXPECT_EQ(back[1].raw, QStringLiteral("+90 a"));
    EXPECT_EQ(back[1].date, 20);
    EXPECT_EQ(back[1].duration, 7.5);
    EXPECT_FALSE(back[1].outgoing);
    EXPECT_TRUE(back[1].answered);
    EXPECT_FALSE(back[1].facetime);
    EXPECT_FALSE(back[1].callName); // names are never stored
    EXPECT_EQ(store.sourceCounts(), (QMap<QString, qint64>{{QStringLiteral("mac"), 3}}));

    // Rows written by hand with missing values read as empty text, zero and false.
    Raw raw(store.path());
    // Only key and date are given. The row's missing source is later counted under "?", so rows
    // without an origin still appear in the totals.
    raw.exec("INSERT INTO calls(key, date) VALUES('c', 30)");
    // Proves that the visitor met the row. Without it, the checks inside the callback could be
    // skipped and the test would still pass.
    bool seen = false;
    store.forEachCall([&](const CallRecord& c) {
        if (c.key != QStringLiteral("c"))
            return;
        seen = true;
        EXPECT_EQ(c.raw, QString());
        EXPECT_EQ(c.duration, 0);
        EXPECT_FALSE(c.outgoing || c.answered || c.facetime);
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(store.sourceCounts(), (QMap<QString, qint64>{{QStringLiteral("mac"), 3}, {QStringLiteral("?"), 1}}));
}

TEST(ArchiveStore, CreatedDatesKeepTheEarliest)
{
    struct Case {
        Date first, second;
        Date expected;
        const char* source;
    };
    // Seconds counted from the start of 2001: 536457600 is 6209 days, which lands on the first day
    // of 2018, and 365 more days give the 2019 value.
    const Date y2018 = 536457600, y2019 = 567993600;
    const QList<Case> cases = {
        {y2019, y2018, y2018, "second"},
        {y2018, y2019, y2018, "first"},
        {y2018, y2018, y2018, "first"}, // an equal date keeps the first source
    };
    Fixtures::Scratch scratch;
    ArchiveStore store(scratch.path(QStringLiteral("arsiv.sqlite")));
    int n = 0;
    for (const Case& c : cases) {
        const QString key = QStringLiteral("k%1").arg(n++);
        store.add(QHash<QString, Date>{{key, c.first}}, QStringLiteral("first"));
        // The second add meets an existing key. It replaces date and source together when its date
        // is strictly earlier; otherwise both stay, so a source always belongs to the date beside
        // it.
        store.add(QHash<QString, Date>{{key, c.second}}, QStringLiteral("second"));
        // The counter was already raised while the key was made, so a failure message for key k0
        // shows 1.
        EXPECT_EQ(store.createdDates().value(key), c.expected) << n;
        const QByteArray sql = "SELECT source FROM created_dates WHERE key = '" + key.toUtf8() + "'";
        EXPECT_EQ(Raw(store.path()).rows(sql.constData()), QStringList{QString::fromLatin1(c.source)}) << n;
    }
    // Six adds leave three rows, because each case writes its own key twice.
    EXPECT_EQ(store.createdDates().size(), 3);
}

TEST(ArchiveStore, UserLists)
{
    Fixtures::Scratch scratch;
    ArchiveStore store(scratch.path(QStringLiteral("arsiv.sqlite")));
    // Opened after the store, which creates the file and its tables; this connection cannot create
    // the file.
    Raw raw(store.path());
    const QString ayse = QStringLiteral("ad:ayşe"), no = QStringLiteral("no:5321112233");

    // Cleanup: putting a person on twice keeps the first time; taking off someone absent is harmless.
    store.setCleanup({ayse, no}, true);
    // Sets a time that the clock can't produce now. If the next setCleanup rewrote the entry, the
    // column would no longer read 1.
    raw.exec("UPDATE cleanup SET added = 1");
    store.setCleanup({ayse}, true);
    // The column holds a floating-point number, so its text is "1.0" and not "1".
    EXPECT_EQ(raw.rows("SELECT added FROM cleanup WHERE person = 'ad:ayşe'"), QStringList{QStringLiteral("1.0")});
    store.setCleanup({QStringLiteral("ad:nobody")}, false);
    EXPECT_EQ(store.cleanupKeys(), (QSet<QString>{ayse, no}));
    store.setCleanup({ayse}, false);
    EXPECT_EQ(store.cleanupKeys(), QSet<QString>{no});

    store.setProtected({QStringLiteral("5321112233"), QStringLiteral("id:ad:ali")}, true);
    // Phone keys and "id:" keys share one list; taking one off must leave the other.
    store.setProtected({QStringLiteral("5321112233")}, false);
    EXPECT_EQ(store.protectedKeys(), QSet<QString>{QStringLiteral("id:ad:ali")});

    store.setDuplicateIgnored(QStringLiteral("A|B"), true);
    // The repeated pair checks that adding it again is accepted, and the set read back holds it
    // once.
    store.setDuplicateIgnored(QStringLiteral("A|B"), true);
    store.setDuplicateIgnored(QStringLiteral("C|D"), true);
    store.setDuplicateIgnored(QStringLiteral("C|D"), false);
    EXPECT_EQ(store.dupIgnored(), QSet<QString>{QStringLiteral("A|B")});
    store.resetIgnoredDuplicates();
    EXPECT_TRUE(store.dupIgnored().isEmpty());

    // Ignored backups: marking twice keeps one row with the latest time and product type.
    store.ignore(QStringLiteral("00008030-AB"), QStringLiteral("iPhone12,1"));
    // Puts the first mark's time back to 1, so that "ignored > 1" below is true only if the second
    // mark wrote a fresh time. This is the opposite of the cleanup list, where the first time
    // stays.
    raw.exec("UPDATE ignored_backups SET ignored = 1");
    store.ignore(QStringLiteral("00008030-AB"), QStringLiteral("iPhone14,2"));
    // The device column holds the product type, and the single result row also proves that the
    // second mark updated the first instead of adding another.
    const QStringList ignored = raw.rows("SELECT device, ignored > 1 FROM ignored_backups");
    EXPECT_EQ(ignored, QStringList{QStringLiteral("iPhone14,2|1")});
    EXPECT_TRUE(store.isIgnored(QStringLiteral("00008030-AB")));
    EXPECT_FALSE(store.isIgnored(QStringLiteral("other")));
    EXPECT_EQ(store.ignoredCount(), 1);
    store.unignore(QStringLiteral("00008030-AB"));
    EXPECT_EQ(store.ignoredCount(), 0);

    // Imported backups: an undated one stores 0; counts beyond 32 bits survive.
    EXPECT_TRUE(store.sourceCounts().isEmpty());
    // 5000000000 is above 4294967295, the largest unsigned 32-bit value, so a narrower type
    // anywhere between the argument and the column would change the number read below.
    store.markImported(QStringLiteral("F|?"), QStringLiteral("iPhone14,2"), std::nullopt, 5000000000LL, 7);
    store.markImported(QStringLiteral("G|2024-05-01T09:30:00Z"), QStringLiteral("iPhone15,3"), 736248600, 1, 2);
    EXPECT_TRUE(store.isImported(QStringLiteral("F|?")));
    // The id is matched whole: "F|" is a prefix of the stored "F|?" and must not count as
    // imported.
    EXPECT_FALSE(store.isImported(QStringLiteral("F|")));
    EXPECT_EQ(store.importedCount(), 2);
    EXPECT_EQ(raw.rows("SELECT backup_date, calls_added, dates_added FROM imported_backups WHERE id = 'F|?'"),
              QStringList{QStringLiteral("0.0|5000000000|7")});
}

TEST(ArchiveStore, ChatStatisticsMergeYearsAndKeepTheSummary)
{
    Fixtures::Scratch scratch;
    ArchiveStore store(scratch.path(QStringLiteral("arsiv.sqlite")));
    const QString tg = QStringLiteral("telegram"), key = QStringLiteral("5321112233");
    const Date t1 = 700000000, t2 = 740000000;
    ChatImportSummary summary;
    summary.chats = 4;
    summary.matched = 3;
    summary.unmatched = 1;
    summary.messages = 8;
    summary.firstYear = 2022;
    summary.lastYear = 2023;
    summary.imported = 750000000;

    // Before any import there is no summary at all, which differs from a summary of zeros.
    EXPECT_FALSE(store.chatSummary(tg));
    store.replaceChatStats(tg, {chatRow(key, 2022, 5, t1, true), chatRow(key, 2023, 3, t2, false)}, summary);
    // The same key under a second source. Had the reader not filtered by source, the count below
    // would be 9 instead of 8 and a 2020 entry would appear.
    store.replaceChatStats(QStringLiteral("other"), {chatRow(key, 2020, 1, t1, true)}, summary);

    const ChannelStat s = store.chatStats(tg).value(key);
    // The yearly rows of a key are summed, 5 + 3 = 8. The last date is the later of the two, and
    // the direction comes from that same row: 740000000 is newer than 700000000, so lastOutgoing
    // is false.
    EXPECT_EQ(s.count, 8);
    EXPECT_EQ(s.perYear, (YearCounts{{2022, 5}, {2023, 3}}));
    EXPECT_EQ(s.last, t2);
    EXPECT_EQ(s.lastOutgoing, false);
    // Yearly chat rows carry neither a first date nor a duration, so the first date stays unset
    // and the seconds stay 0.
    EXPECT_FALSE(s.first);
    EXPECT_EQ(s.seconds, 0);

    const auto back = store.chatSummary(tg);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->imported, 750000000);
    EXPECT_EQ(std::tuple(back->chats, back->matched, back->unmatched, back->messages), std::tuple(4, 3, 1, 8));
    // The summary was written with 2022 and 2023, but these two fields come back unset: they don't
    // survive the round trip, unlike the counts and the import time.
    EXPECT_FALSE(back->firstYear);
    EXPECT_FALSE(back->lastYear);

    // A new import replaces the old rows whole; counts beyond 32 bits survive.
    store.replaceChatStats(tg, {chatRow(QStringLiteral("x"), 2024, 3000000000LL, t1, true)}, summary);
    const auto replaced = store.chatStats(tg);
    // The earlier key is gone, so an import replaces a source's rows and doesn't merge with them.
    // Its 3000000000 messages are past 2147483647, the signed 32-bit limit.
    EXPECT_EQ(replaced.keys(), QList<QString>{QStringLiteral("x")});
    EXPECT_EQ(replaced.value(QStringLiteral("x")).count, 3000000000LL);

    store.removeChatStats(tg);
    EXPECT_FALSE(store.chatSummary(tg));
    EXPECT_TRUE(store.chatStats(tg).isEmpty());
    EXPECT_EQ(store.chatStats(QStringLiteral("other")).size(), 1); // another source is untouched
}

TEST(ArchiveStore, NewFileIsOwnerOnlyAndExistingKeepsItsPermissions)
{
    Fixtures::Scratch scratch;
    const QString path = scratch.path(QStringLiteral("Library/Korvalo/arsiv.sqlite"));
    // With no umask to narrow it, only the mode given at creation keeps others out.
    const mode_t oldMask = ::umask(0);
    {
        ArchiveStore store(path);
        // The write makes the journal files exist. They must be checked while the store is open,
        // because SQLite normally removes them when the last connection closes.
        store.add({call(QStringLiteral("a"), 1)}, QStringLiteral("mac"));
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(modeOf(path + QStringLiteral("-wal")), 0600u);
        EXPECT_EQ(modeOf(path + QStringLiteral("-shm")), 0600u);
    }
    // A journal left behind with data in it (a connection that ended without a checkpoint) and
    // wider permissions than the archive is narrowed before it is opened; its data is kept.
    {
        // Opened once the store has closed, so this is the last connection on the file, the one
        // whose closing would normally move the journal into the archive and delete it.
        Raw crashed(path);
        // Turns off the checkpoint on close, so the row inserted next stays in the -wal file when
        // this connection ends, as after a crash.
        sqlite3_db_config(crashed.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        crashed.exec("INSERT INTO calls(key, date) VALUES('from the journal', 2)");
    }
    // Checks the setup itself: without data in the journal, the row count after reopening would
    // prove nothing about keeping that data.
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    for (const char* suffix : {"-wal", "-shm"})
        ::chmod(QFile::encodeName(path + QLatin1String(suffix)).constData(), 0666);
    {
        ArchiveStore store(path);
        EXPECT_EQ(modeOf(path + QStringLiteral("-wal")), 0600u);
        EXPECT_EQ(modeOf(path + QStringLiteral("-shm")), 0600u);
        // One row comes from the archive file and one from the leftover journal. Deleting the
        // journal to get rid of its wide permissions would leave a single row.
        EXPECT_EQ(store.allCalls().size(), 2); // the second open changed nothing
    }
    // An existing file keeps the permissions its owner gave it.
    ::chmod(QFile::encodeName(path).constData(), 0640);
    {
        ArchiveStore store(path);
        // A write is needed again so that a new -wal file exists. It must take the archive's 0640
        // and not a fixed 0600, or the group that its owner let in could not use the journal.
        store.add({call(QStringLiteral("b"), 1)}, QStringLiteral("mac"));
        EXPECT_EQ(modeOf(path), 0640u);
        EXPECT_EQ(modeOf(path + QStringLiteral("-wal")), 0640u);
    }
    ::umask(oldMask);
}

TEST(ArchiveStore, UnopenableArchives)
{
    Fixtures::Scratch scratch;
    QFile junk(scratch.path(QStringLiteral("junk.sqlite")));
    // 36 bytes repeated 40 times make 1440, well past SQLite's 100-byte header, so the file is
    // refused for its content and not for being short or empty.
    const QByteArray junkBytes = QByteArray("this is a text file, not a database\n").repeated(40);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(junkBytes);
    junk.close();
    // A plain file whose name serves as a folder in one of the cases below, so the parent folder
    // of that archive path can't be made.
    QFile blocker(scratch.path(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    struct Case {
        const char* name;
        QString path;
    };
    const QList<Case> cases = {
        {"empty path", QString()},
        {"not a database", junk.fileName()},
        {"folder is a file", scratch.path(QStringLiteral("file/arsiv.sqlite"))},
        {"path is a folder", scratch.path()},
    };
    for (const Case& c : cases) {
        // Caught by hand instead of with EXPECT_THROW, because the error's fields matter: the four
        // causes must look alike to a caller, with the same kind, domain and code and some text to
        // show.
        try {
            ArchiveStore store(c.path);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.kind, ArchiveError::Kind::cannotOpen) << c.name;
            EXPECT_EQ(e.domain, QStringLiteral("arsiv")) << c.name;
            EXPECT_EQ(e.code, 1) << c.name;
            EXPECT_FALSE(e.description().isEmpty()) << c.name;
        }
    }
    ASSERT_TRUE(junk.open(QIODevice::ReadOnly));
    EXPECT_EQ(junk.readAll(), junkBytes); // left exactly as it was
    // A -wal file would mean that the foreign file had been switched to the archive's journal mode
    // before it was refused.
    EXPECT_FALSE(QFile::exists(junk.fileName() + QStringLiteral("-wal")));
}

TEST(ArchiveStore, DefaultPath)
{
    {
        // With no value for the variable, the path falls back to the data folder.
        Fixtures::ScopedEnv env("KORVALO_ARCHIVE", std::nullopt);
        EXPECT_EQ(ArchiveStore::defaultPath(), Paths::dataFolder() + QStringLiteral("/arsiv.sqlite"));
    }
    // An empty path: SQLite would make a private temporary database of it; it cannot be opened.
    EXPECT_THROW(ArchiveStore{QString()}, ArchiveError);
}

TEST(ArchiveStore, FailedWritesLeaveEarlierDataIntact)
{
    Fixtures::Scratch scratch;
    ArchiveStore store(scratch.path(QStringLiteral("arsiv.sqlite")));
    Raw raw(store.path());
    const QString tg = QStringLiteral("telegram");
    ChatImportSummary summary;
    summary.chats = 1;
    // This and the next three writes lay down one old entry of each sort. After every failed write
    // below, exactly these must remain, including the sorts that the write didn't touch.
    store.add({call(QStringLiteral("old"), 1)}, QStringLiteral("mac"));
    store.add(QHash<QString, Date>{{QStringLiteral("old"), 5}}, QStringLiteral("mac"));
    store.setCleanup({QStringLiteral("ad:old")}, true);
    store.replaceChatStats(tg, {chatRow(QStringLiteral("old"), 2020, 2, 1, true)}, summary);

    // Pairs a trigger with the write that it breaks. The trigger aborts one statement, so the test
    // can tell a write that is undone as a whole from one that leaves its first part behind.
    struct Case {
        const char* name;
        const char* trigger; // makes one statement of the write fail half-way
        std::function<void()> write;
    };
    const QList<Case> cases = {
        {"calls",
         "CREATE TRIGGER fail BEFORE INSERT ON calls WHEN NEW.key = 'boom' BEGIN SELECT RAISE(ABORT, 'injected'); END",
         [&] {
             // The failing row is in the middle of the list: "new1" goes in before the error and
             // has to be rolled back, while "new2" would come after it.
             store.add(
                 {call(QStringLiteral("new1"), 2), call(QStringLiteral("boom"), 3), call(QStringLiteral("new2"), 4)},
                 QStringLiteral("mac"));
         }},
        {"created dates",
         "CREATE TRIGGER fail BEFORE INSERT ON created_dates WHEN NEW.key = 'boom' BEGIN SELECT RAISE(ABORT, "
         "'injected'); END",
         [&] {
             // A hash has no fixed order, so the failing key may come first or last; the result
             // must be the same either way. The "old" entry offers 1 against a stored 5, so a
             // partial write could also show as a lowered date.
             store.add(QHash<QString, Date>{{QStringLiteral("new"), 1},
                                            {QStringLiteral("boom"), 1},
                                            {QStringLiteral("old"), 1}},
                       QStringLiteral("x"));
         }},
        {"cleanup",
         "CREATE TRIGGER fail BEFORE DELETE ON cleanup WHEN OLD.person = 'ad:old' BEGIN SELECT RAISE(ABORT, "
         "'injected'); END",
         [&] {
             store.setCleanup({QStringLiteral("ad:old"), QStringLiteral("ad:other")}, false);
         }},
        {"chat replace", "CREATE TRIGGER fail BEFORE INSERT ON chat_meta BEGIN SELECT RAISE(ABORT, 'injected'); END",
         [&] { store.replaceChatStats(tg, {chatRow(QStringLiteral("new"), 2024, 9, 1, false)}, summary); }},
        {"chat remove", "CREATE TRIGGER fail BEFORE DELETE ON chat_meta BEGIN SELECT RAISE(ABORT, 'injected'); END",
         [&] { store.removeChatStats(tg); }},
    };
    for (const Case& c : cases) {
        // A trigger is stored in the database file, so one created over this connection also acts
        // on the store's writes.
        raw.exec(c.trigger);
        try {
            c.write();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.kind, ArchiveError::Kind::writeFailed) << c.name;
            // The text given to RAISE must reach the description, which shows that SQLite's own
            // reason is passed on and that the failure is the planned one.
            EXPECT_TRUE(e.description().contains(QStringLiteral("injected"))) << c.name;
        }
        // Dropped before the next case, since all the triggers share one name and a second CREATE
        // would fail.
        raw.exec("DROP TRIGGER fail");

        EXPECT_EQ(raw.rows("SELECT key FROM calls"), QStringList{QStringLiteral("old")}) << c.name;
        EXPECT_EQ(store.createdDates(), (QHash<QString, Date>{{QStringLiteral("old"), 5}})) << c.name;
        EXPECT_EQ(store.cleanupKeys(), QSet<QString>{QStringLiteral("ad:old")}) << c.name;
        EXPECT_EQ(store.chatStats(tg).keys(), QList<QString>{QStringLiteral("old")}) << c.name;
        EXPECT_TRUE(store.chatSummary(tg)) << c.name;
    }
    // The store goes on working after a failure.
    EXPECT_EQ(store.add({call(QStringLiteral("new"), 9)}, QStringLiteral("mac")), 1);
}

TEST(ArchiveStore, WriterWaitsForAnotherConnectionsTransaction)
{
    Fixtures::Scratch scratch;
    const QString path = scratch.path(QStringLiteral("arsiv.sqlite"));
    ArchiveStore store(path);
    Raw other(path);
    // IMMEDIATE takes the write lock at once, so the lock is surely held before the store tries to
    // write.
    other.exec("BEGIN IMMEDIATE");
    other.exec("INSERT INTO cleanup VALUES('ad:other', 0)");
    std::thread release([&] {
        // Keeps the lock for 300 ms while the main thread is already in setCleanup. The write
        // passes only if the store waits for the lock instead of reporting a busy database.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other.handle(), "COMMIT", nullptr, nullptr, nullptr);
    });
    EXPECT_NO_THROW(store.setCleanup({QStringLiteral("ad:mine")}, true));
    release.join();
    // The other connection's entry is here too, so the store wrote after that commit and didn't
    // replace it.
    EXPECT_EQ(store.cleanupKeys(), (QSet<QString>{QStringLiteral("ad:other"), QStringLiteral("ad:mine")}));
}

TEST(ArchiveStore, TwoConnectionsWritingAtOnceLoseNothing)
{
    // Each writer stores 6 * 250 = 1500 calls and as many dates per round, 3000 per file. The
    // rounds repeat the race because one run may not hit the bad moment.
    constexpr int rounds = 12, batches = 6, perBatch = 250;
    Fixtures::Scratch scratch;
    for (int round = 0; round < rounds; ++round) {
        // A fresh file each round, so both also race to create and set it up.
        const QString path = scratch.path(QStringLiteral("arsiv%1.sqlite").arg(round));
        // Counts two arrivals, so neither thread opens the file until both are running.
        std::latch start(2);
        std::atomic<int> failures{0};
        // Each thread builds its own store inside this function, so the two share the file but no
        // connection. What they share in memory is the latch and the atomic counter.
        auto writer = [&](const QString& who) {
            try {
                // Must come before the store is built, or one thread could finish creating the
                // tables before the other starts and the set-up race would be lost.
                start.arrive_and_wait();
                ArchiveStore store(path);
                for (int b = 0; b < batches; ++b) {
                    QList<CallRecord> calls;
                    QHash<QString, Date> dates;
                    for (int i = 0; i < perBatch; ++i) {
                        // The number runs on across batches: batch 2, row 3 of writer "a" is
                        // "a503". No key repeats within a writer and the prefix keeps the two
                        // apart, so every call is new.
                        const QString key = who + QString::number(b * perBatch + i);
                        calls << call(key, i);
                        dates.insert(key, i);
                    }
                    // With unique keys, add must report all 250; a lower count would mean that
                    // rows were dropped or wrongly taken for duplicates.
                    if (store.add(calls, who) != perBatch)
                        ++failures;
                    store.add(dates, who);
                    store.setCleanup({who + QString::number(b)}, true);
                    store.setProtected({who + QString::number(b)}, true);
                    store.ignore(who + QString::number(b), who);
                }
            } catch (const KorvaloError& e) {
                // The error is caught inside the thread, because an exception that leaves a
                // std::thread's function ends the whole process.
                ADD_FAILURE() << who.toStdString() << ": " << e.what();
                ++failures;
            }
        };
        std::thread a(writer, QStringLiteral("a"));
        std::thread b(writer, QStringLiteral("b"));
        a.join();
        b.join();
        EXPECT_EQ(failures, 0);

        // A fresh connection, opened after both writers have closed theirs, so the totals come
        // from what was committed to the file.
        ArchiveStore store(path);
        const QMap<QString, qint64> expected{{QStringLiteral("a"), batches * perBatch},
                                             {QStringLiteral("b"), batches * perBatch}};
        EXPECT_EQ(store.sourceCounts(), expected);
        // Two writers with 1500 dates each give 3000; the lists below gain one entry per batch and
        // writer, 2 * 6 = 12.
        EXPECT_EQ(store.createdDates().size(), 2 * batches * perBatch);
        EXPECT_EQ(store.cleanupKeys().size(), 2 * batches);
        EXPECT_EQ(store.protectedKeys().size(), 2 * batches);
        EXPECT_EQ(store.ignoredCount(), 2 * batches);
    }
}

// Checks that the loader's functions and a default-built store meet at the same file, the one
// named by the environment variable.
TEST(LoaderArchive, WrappersUseTheArchiveAtTheDefaultPath)
{
    Fixtures::Scratch scratch;
    Fixtures::ScopedEnv env("KORVALO_ARCHIVE", scratch.path(QStringLiteral("arsiv.sqlite")));
    BackupInfo backup;
    // The last part of the folder path is the identifier under which the backup is ignored, as the
    // next check shows; the folder itself is never created here.
    backup.dir = scratch.path(QStringLiteral("Backup/00008030-AB"));
    backup.productType = QStringLiteral("iPhone14,2");

    Loader::ignoreBackup(backup);
    // A new store is opened for each check, so it sees what the loader's call left in the file and
    // nothing kept in memory.
    EXPECT_TRUE(ArchiveStore().isIgnored(QStringLiteral("00008030-AB")));
    Loader::unignoreBackup(backup);
    EXPECT_FALSE(ArchiveStore().isIgnored(QStringLiteral("00008030-AB")));

    Loader::setCleanup({QStringLiteral("ad:ali")}, true);
    Loader::setProtected({QStringLiteral("5321112233")}, true);
    EXPECT_EQ(ArchiveStore().cleanupKeys(), QSet<QString>{QStringLiteral("ad:ali")});
    EXPECT_EQ(ArchiveStore().protectedKeys(), QSet<QString>{QStringLiteral("5321112233")});
    Loader::setProtected({QStringLiteral("5321112233")}, false);
    EXPECT_EQ(ArchiveStore().protectedKeys(), QSet<QString>());

    Loader::setDuplicateIgnored(QStringLiteral("A|B"), true);
    EXPECT_EQ(Loader::dupIgnored(), QSet<QString>{QStringLiteral("A|B")});
    Loader::resetIgnoredDuplicates();
    EXPECT_EQ(Loader::dupIgnored(), QSet<QString>());

    // Written through the store under the source name that removeTelegram must use. If the two
    // names drifted apart, the summary would still be there afterwards.
    ArchiveStore().replaceChatStats(QStringLiteral("telegram"), {chatRow(QStringLiteral("k"), 2024, 1, 1, true)}, {});
    Loader::removeTelegram();
    EXPECT_FALSE(ArchiveStore().chatSummary(QStringLiteral("telegram")));
}

TEST(LoaderArchive, UnopenableArchiveFailsWritesAndReads)
{
    // A folder where the database should be.
    Fixtures::Scratch folder;
    Fixtures::ScopedEnv env("KORVALO_ARCHIVE", folder.path());
    EXPECT_THROW(Loader::setCleanup({QStringLiteral("ad:ali")}, true), ArchiveError);
    // Even an empty backup description must report the unopenable archive and not return quietly
    // as if nothing needed doing.
    EXPECT_THROW(Loader::ignoreBackup(BackupInfo{}), ArchiveError);
    EXPECT_THROW(Loader::removeTelegram(), ArchiveError);
    EXPECT_THROW(ArchiveStore().protectedKeys(), ArchiveError);
    // This loader function reports failure as nullopt where the store throws, so its callers must
    // tell nullopt from an empty set.
    EXPECT_EQ(Loader::dupIgnored(), std::nullopt);
    // Guards against falling back to a relative path, which would quietly start an archive in the
    // working folder.
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + QStringLiteral("/arsiv.sqlite")));
}

// A list that cannot be read is a failure, never an empty list: nobody protected would let a
// deletion take a protected card.
TEST(LoaderArchive, UnreadableListsAreNotEmpty)
{
    Fixtures::Scratch scratch;
    Fixtures::ScopedEnv env("KORVALO_ARCHIVE", scratch.path(QStringLiteral("arsiv.sqlite")));
    // Creates the archive with one protected key, so a later empty answer would be plainly wrong
    // and not merely the state of a new file.
    Loader::setProtected({QStringLiteral("5321112233")}, true);
    {
        // Views that fail when stepped stand in for damaged tables.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(scratch.path(QStringLiteral("arsiv.sqlite"))).constData(), &db),
                  SQLITE_OK);
        const SQLiteConnection connection(db);
        // The views keep the names and columns of the tables, so the queries compile and fail only
        // when a row is fetched. The expression makes the smallest 64-bit integer, whose absolute
        // value doesn't fit, and abs raises an overflow error. It is written as a subtraction
        // because the literal itself would be read as a floating-point number.
        ASSERT_EQ(connection.exec("DROP TABLE protected; DROP TABLE ignored_dups;"
                                  "CREATE VIEW protected(key, added) AS SELECT abs(-9223372036854775807 - 1), 0;"
                                  "CREATE VIEW ignored_dups(id, added) AS SELECT abs(-9223372036854775807 - 1), 0;"),
                  SQLITE_OK);
    }
    // The same broken archive gives nullopt here and an exception with kind readFailed from the
    // store below; neither can be mistaken for an empty list.
    EXPECT_EQ(Loader::dupIgnored(), std::nullopt);
    try {
        ArchiveStore().protectedKeys();
        ADD_FAILURE() << "an unreadable list read as empty";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.kind, ArchiveError::Kind::readFailed);
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("Couldn't read the archive: ") +
                                               scratch.path(QStringLiteral("arsiv.sqlite")) + QStringLiteral(": ")))
            << e.description().toStdString();
    }
}

// A list whose table lacks its column: the line names the archive file and the reason, in both
// languages.
TEST(LoaderArchive, AListWithoutItsColumnNamesTheFile)
{
    // Names a table, the column that its reader needs and that reader, so one loop can break each
    // list in the same way.
    struct Case {
        const char* table;
        const char* column;
        std::function<void(const ArchiveStore&)> read;
    };
    const Case cases[] = {
        {"protected", "key", [](const ArchiveStore& a) { a.protectedKeys(); }},
        {"cleanup", "person", [](const ArchiveStore& a) { a.cleanupKeys(); }},
        {"ignored_dups", "id", [](const ArchiveStore& a) { a.dupIgnored(); }},
    };
    for (const Case& c : cases) {
        for (bool turkish : {false, true}) {
            SCOPED_TRACE(c.table);
            // The language is global and is set before the read, so that the error text is in the
            // language under test.
            Lang::set(turkish);
            Fixtures::Scratch scratch;
            const QString path = scratch.path(QStringLiteral("arsiv.sqlite"));
            ArchiveStore store(path);
            // The rename is made over a temporary connection while the store is open. SQLite
            // notices the changed schema when the store next reads, so no reopening is needed.
            Raw(path).exec(QByteArray(QByteArray("ALTER TABLE ") + c.table + " RENAME COLUMN " + c.column + " TO lost")
                               .constData());
            try {
                c.read(store);
                ADD_FAILURE() << "a list without its column was read";
            } catch (const ArchiveError& e) {
                // The reason after the path is SQLite's own text and stays English in both
                // languages; only the opening words are translated.
                const QString reason = path + QStringLiteral(": no such column: ") + QLatin1String(c.column);
                EXPECT_EQ(e.description(), turkish ? QStringLiteral("Arşiv okunamadı: ") + reason
                                                   : QStringLiteral("Couldn't read the archive: ") + reason);
            }
        }
    }
    // Puts the global language back to English, since later tests in the same process compare
    // English text.
    Lang::set(false);
}

namespace {

// An unopenable file reads as no bytes, the same as an emptied one, so callers must know from
// elsewhere that the file exists.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the number in the database header by which an archive is recognised. An unmarked file
// gives 0, and so does a query without a row, because value(0) is then an empty string.
qint64 applicationIDOf(const QString& path)
{
    Raw raw(path);
    const QStringList rows = raw.rows("PRAGMA application_id");
    return rows.value(0).toLongLong();
}

// Leaves the archive's pages in the file alone, so that a page of a table can be damaged there.
void outOfWAL(const QString& path)
{
    Raw raw(path);
    // Leaving WAL mode moves the journal's content into the main file and needs the file to
    // itself, so no store may be open on the path. Otherwise the rows could still be in the -wal
    // file, and a copy of the main file alone would lack them.
    raw.exec("PRAGMA journal_mode=DELETE");
}

} // namespace

// A page of a table overwritten in the middle: every reader keeps what it read before the damage,
// and the store says which file failed and why, for the load to show; nothing passes for the whole.
TEST(ArchiveStore, ADamagedTableIsReadInPartAndSaysSo)
{
    Fixtures::Scratch scratch;
    const QString path = scratch.path(QStringLiteral("arsiv.sqlite"));
    // Enough rows for each table to span many pages, so that one damaged page leaves readable rows
    // before it.
    const int n = 3000;
    {
        ArchiveStore store(path);
        QList<CallRecord> calls;
        QHash<QString, Date> dates;
        QList<ChatYearRow> chats;
        for (int i = 0; i < n; ++i) {
            // Padded to five digits, so 7 gives "5321100007": the keys have equal length and sort
            // in the order in which they were made.
            const QString key = QStringLiteral("53211%1").arg(i, 5, 10, QLatin1Char('0'));
            calls << call(key, 600000000 + i);
            dates.insert(key, 500000000 + i);
            chats << chatRow(key, 2024, 1, 700000000, false);
        }
        store.add(calls, QStringLiteral("mac"));
        store.add(dates, QStringLiteral("mac"));
        store.replaceChatStats(QStringLiteral("telegram"), chats, ChatImportSummary());
        // The baseline: writing to a whole archive records no failure, so the ones found later
        // come from the damage.
        EXPECT_FALSE(store.readFailure());
    }
    outOfWAL(path);
    struct Case {
        const char* table;
        std::function<qsizetype(const ArchiveStore&)> read;
    };
    // The calls table is read in three ways, as a list, through a visitor and as counts per
    // source, because a failure must be recorded whichever way is used.
    const Case cases[] = {
        {"calls", [](const ArchiveStore& s) { return s.allCalls().size(); }},
        {"calls",
         [](const ArchiveStore& s) {
             qsizetype seen = 0;
             s.forEachCall([&](const CallRecord&) { ++seen; });
             return seen;
         }},
        {"calls", [](const ArchiveStore& s) { return qsizetype(s.sourceCounts().value(QStringLiteral("mac"))); }},
        {"created_dates", [](const ArchiveStore& s) { return s.createdDates().size(); }},
        {"chat_stats", [](const ArchiveStore& s) { return s.chatStats(QStringLiteral("telegram")).size(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // Each reader gets its own damaged copy. The original stays whole for the next case and
        // for the checks after the loop.
        Fixtures::Scratch copy;
        const QString damaged = copy.path(QStringLiteral("arsiv.sqlite"));
        ASSERT_TRUE(QFile::copy(path, damaged));
        Fixtures::run(QStringLiteral("damage.py"), {damaged, QLatin1String(c.table)});
        const ArchiveStore store(damaged);
        // The read has to come before the failure is asked for: it is recorded while rows are
        // fetched, not when the file is opened.
        const qsizetype read = c.read(store);
        EXPECT_LT(read, n);
        // ASSERT rather than EXPECT, because the next line dereferences the optional.
        ASSERT_TRUE(store.readFailure());
        EXPECT_EQ(*store.readFailure(), damaged + QStringLiteral(": database disk image is malformed"));
    }
    // A column the table lacks is a failure too, never an empty table.
    Raw(path).exec("DROP TABLE chat_stats; CREATE TABLE chat_stats(source TEXT)");
    const ArchiveStore store(path);
    // Reading the whole calls table first shows that the failure seen afterwards belongs to the
    // chat table alone. Its replacement still has the source column, so the first column reported
    // as missing is key.
    EXPECT_EQ(store.allCalls().size(), n);
    EXPECT_FALSE(store.readFailure());
    EXPECT_TRUE(store.chatStats(QStringLiteral("telegram")).isEmpty());
    EXPECT_EQ(store.readFailure(), path + QStringLiteral(": no such column: key"));
}

// Only a file that is not there is a first run. An emptied archive, or another program's database
// at its path, is moved aside untouched and a new archive starts, with a line saying that the
// protected list is empty because the archive was lost; an archive of an earlier version, without
// the mark, is kept and marked.
TEST(ArchiveStore, AnEmptiedOrForeignFileIsNoFirstRun)
{
    // The expected messages below are English, so the language is fixed before any store is
    // opened.
    Lang::set(false);
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        QString reason; // empty: the archive is kept
    };
    const Case cases[] = {
        {"emptied",
         [](const QString& p) {
             // Opening for writing creates a file of zero length, the same as an archive that has
             // been emptied.
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         QStringLiteral("the file is empty")},
        {"foreign",
         [](const QString& p) {
             // A script builds an address book with three contacts in a subfolder, and its
             // database is then copied to the archive's path: a valid SQLite file with tables that
             // aren't the archive's.
             Fixtures::run(QStringLiteral("addressbook.py"), {QFileInfo(p).absolutePath() + QStringLiteral("/ab"),
                                                              QStringLiteral("--count"), QStringLiteral("3")});
             ASSERT_TRUE(QFile::copy(QFileInfo(p).absolutePath() + QStringLiteral("/ab/AddressBook-v22.abcddb"), p));
         },
         QStringLiteral("the file is another program's database")},
        {"no tables",
         [](const QString& p) {
             // A database of nothing but its header.
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(QFile::encodeName(p).constData(), &db), SQLITE_OK);
             const SQLiteConnection made(db);
             // Setting a header value makes SQLite write the first page, so the file is a valid
             // database and not an empty file, yet it has no tables.
             ASSERT_EQ(made.exec("PRAGMA user_version=1"), SQLITE_OK);
         },
         QStringLiteral("the file has no tables")},
        {"earlier version",
         [](const QString& p) {
             {
                 ArchiveStore store(p);
                 store.setProtected({QStringLiteral("5321112233")}, true);
             }
             // Clears the mark of an archive that the store itself has just made. What is left has
             // the right tables and one protected key but no mark, which must be told apart from a
             // foreign database.
             Raw(p).exec("PRAGMA application_id=0");
         },
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixtures::Scratch scratch;
        const QString path = scratch.path(QStringLiteral("arsiv.sqlite"));
        c.make(path);
        // Read before the store opens the path, because that opening is what moves or marks the
        // file.
        const QByteArray before = bytesOf(path);
        ArchiveStore store(path);
        // Holds for both outcomes: a kept archive gets the mark that it lacked, and a new one is
        // made with it.
        EXPECT_EQ(applicationIDOf(path), ArchiveStore::applicationID);
        // The file set aside stays in the same folder under the archive's name with a suffix, so a
        // pattern finds it without knowing the ending.
        const QStringList aside = QDir(scratch.path()).entryList({QStringLiteral("arsiv.sqlite.kayip-*")}, QDir::Files);
        if (c.reason.isEmpty()) {
            EXPECT_FALSE(store.lost());
            EXPECT_TRUE(aside.isEmpty());
            EXPECT_EQ(store.protectedKeys(), QSet<QString>{QStringLiteral("5321112233")});
            continue;
        }
        // Exactly one file set aside, which also lets the next line take the first entry.
        ASSERT_EQ(aside.size(), 1);
        const QString kept = scratch.path(aside.first());
        EXPECT_EQ(bytesOf(kept), before); // never given the archive's tables nor switched to WAL
        ASSERT_TRUE(store.lost());
        EXPECT_EQ(*store.lost(), QStringLiteral("The archive file was lost (") + path + QStringLiteral(": ") +
                                     c.reason + QStringLiteral("); it was kept aside as ") + kept +
                                     QStringLiteral(" and a new archive was started. The protected list is empty "
                                                    "because the archive was lost: the people you protected aren't "
                                                    "protected any more, and the call history and the cleanup list "
                                                    "start again."));
        // Nothing here has acknowledged the loss, so it stays unseen in this store and in the one
        // opened after it.
        EXPECT_TRUE(store.lossUnseen());
        EXPECT_TRUE(store.protectedKeys().isEmpty());
        EXPECT_EQ(store.add({call(QStringLiteral("a"), 1)}, QStringLiteral("mac")), 1);
        // The new archive is an archive: the next open keeps it, and tells the loss again.
        const ArchiveStore next(path);
        // The second store found a valid archive and still gives the same line, so the loss must
        // be kept beyond the first store's memory. A user who missed it once is told again.
        EXPECT_EQ(next.lost(), store.lost());
        EXPECT_TRUE(next.lossUnseen());
        EXPECT_EQ(next.allCalls().size(), 1);
        // The list of files set aside hasn't changed, so reopening didn't take the new archive for
        // another loss.
        EXPECT_EQ(QDir(scratch.path()).entryList({QStringLiteral("arsiv.sqlite.kayip-*")}, QDir::Files), aside);
    }
}

// A table missing from a file that carries the archive's mark was taken by something else: it is
// never made anew (an empty protected list would protect nobody), the store names the file and
// the table, the list of a missing table cannot be read or written, and every other reader reads
// what there is without a failure of its own. An archive of an earlier version, without the mark,
// still gets the tables it lacks.
TEST(ArchiveStore, AMissingTableOfAMarkedArchiveIsDamageAndNeverMadeAnew)
{
    Lang::set(false);
    const QString key = QStringLiteral("5321112233");
    // Puts one entry into each of the nine tables; replaceChatStats fills two of them. Every
    // expected size below is therefore 1, or 0 when that table is the one dropped.
    const auto filled = [&](const QString& path) {
        ArchiveStore store(path);
        store.add({call(key, 600000000)}, QStringLiteral("mac"));
        store.add(QHash<QString, Date>{{key, 500000000}}, QStringLiteral("mac"));
        store.setProtected({key}, true);
        store.setCleanup({QStringLiteral("ad:ali")}, true);
        store.setDuplicateIgnored(QStringLiteral("A|B"), true);
        store.replaceChatStats(QStringLiteral("telegram"), {chatRow(key, 2024, 3, 700000000, true)}, {});
        store.markImported(QStringLiteral("one|?"), QStringLiteral("iPhone14,2"), std::nullopt, 1, 1);
        store.ignore(QStringLiteral("two"), QStringLiteral("iPhone14,2"));
    };
    // The damage a list's reader or writer throws; none when it worked.
    const auto thrown = [](const std::function<void()>& work) -> std::optional<QString> {
        try {
            work();
        } catch (const ArchiveError& e) {
            // A missing table must give the kind damaged and not readFailed, so callers can tell
            // it from a table that exists but can't be read.
            EXPECT_EQ(e.kind, ArchiveError::Kind::damaged);
            return e.description();
        }
        return std::nullopt;
    };
    for (const char* table : {"calls", "created_dates", "cleanup", "protected", "ignored_dups", "chat_stats",
                              "chat_meta", "ignored_backups", "imported_backups"}) {
        SCOPED_TRACE(table);
        const QString name = QLatin1String(table);
        Fixtures::Scratch scratch;
        const QString path = scratch.path(QStringLiteral("arsiv.sqlite"));
        filled(path);
        Fixtures::run(QStringLiteral("damage.py"), {path, QStringLiteral("--drop-table"), name});
        // Opened twice, because a first open that quietly remade the table would report the damage
        // once and then show an empty list as if it were whole.
        for (int open = 0; open < 2; ++open) {
            ArchiveStore store(path);
            ASSERT_TRUE(store.damage());
            const QString damage = *store.damage();
            // Only without a list do deletions wait: the line says which way it is.
            const bool list = name == QLatin1String("protected") || name == QLatin1String("cleanup");
            // True for the two lists that guard deletion, protected and cleanup. Without
            // ignored_dups the list can't be read either, but that doesn't hold deletions back.
            EXPECT_EQ(store.listsMissing(), list);
            EXPECT_EQ(damage, QStringLiteral("The archive file is damaged (") + path +
                                  QStringLiteral("): its table \"") + name + QStringLiteral("\" is missing. ") +
                                  (list ? QStringLiteral("A missing table isn't made anew, since no one could then say "
                                                         "who is protected: no contact is deleted or merged until the "
                                                         "archive is whole again.")
                                        : QStringLiteral("A missing table isn't made anew; what it held reads as "
                                                         "nothing until the archive is whole again.")));
            EXPECT_FALSE(store.lost());
            // Checks two things at once: with another table missing, the call returns and the
            // inner check proves that the list is complete; with this table missing, it throws
            // before the inner check runs and the text must equal the store's damage line.
            EXPECT_EQ(thrown([&] { EXPECT_EQ(store.protectedKeys(), QSet<QString>{key}); }),
                      name == QLatin1String("protected") ? std::optional(damage) : std::nullopt);
            EXPECT_EQ(thrown([&] { EXPECT_EQ(store.cleanupKeys().size(), 1); }),
                      name == QLatin1String("cleanup") ? std::optional(damage) : std::nullopt);
            EXPECT_EQ(thrown([&] { EXPECT_EQ(store.dupIgnored().size(), 1); }),
                      name == QLatin1String("ignored_dups") ? std::optional(damage) : std::nullopt);
            // Takes off a key that was never on the list, so when the write works it changes
            // nothing and the second pass still finds the one protected key.
            EXPECT_EQ(thrown([&] { store.setProtected({QStringLiteral("5330000000")}, false); }),
                      name == QLatin1String("protected") ? std::optional(damage) : std::nullopt);
            // Unlike the lists above, history readers don't throw for a missing table: they give 0
            // here, and the store's damage line carries the news.
            EXPECT_EQ(store.allCalls().size(), name == QLatin1String("calls") ? 0 : 1);
            EXPECT_EQ(store.sourceCounts().value(QStringLiteral("mac")), name == QLatin1String("calls") ? 0 : 1);
            EXPECT_EQ(store.createdDates().size(), name == QLatin1String("created_dates") ? 0 : 1);
            EXPECT_EQ(store.chatStats(QStringLiteral("telegram")).size(), name == QLatin1String("chat_stats") ? 0 : 1);
            // The summary depends on chat_meta alone and the statistics above on chat_stats alone,
            // so losing one leaves the other readable.
            EXPECT_EQ(store.chatSummary(QStringLiteral("telegram")).has_value(), name != QLatin1String("chat_meta"));
            EXPECT_EQ(store.isImported(QStringLiteral("one|?")), name != QLatin1String("imported_backups"));
            EXPECT_EQ(store.isIgnored(QStringLiteral("two")), name != QLatin1String("ignored_backups"));
            EXPECT_EQ(store.ignoredCount(), name == QLatin1String("ignored_backups") ? 0 : 1);
            // A missing table is told through damage(), so it must not be reported a second time
            // as a failed read.
            EXPECT_FALSE(store.readFailure());
            // Looked up in the file itself, after all the reads and the attempted write, to prove
            // that none of them created the table.
            EXPECT_TRUE(Raw(path).rows("SELECT name FROM sqlite_master WHERE type = 'table'").count(name) == 0);
        }
    }

    Fixtures::Scratch scratch;
    const QString earlier = scratch.path(QStringLiteral("arsiv.sqlite"));
    filled(earlier);
    // Both changes are needed: without the mark, a missing table counts as one that an earlier
    // version never had. With the mark still in place, the same drop would be damage.
    Raw(earlier).exec("PRAGMA application_id=0; DROP TABLE protected");
    const ArchiveStore store(earlier);
    EXPECT_FALSE(store.damage());
    // Empty because the table was made anew, not because reading failed; a failure would have
    // thrown.
    EXPECT_EQ(store.protectedKeys(), QSet<QString>());
    EXPECT_EQ(applicationIDOf(earlier), ArchiveStore::applicationID);
}

// Creation dates no contact can have never enter the archive, where the earliest date of a key
// stays for good; one stored before this check gives way to a real one and is never read back.
TEST(ArchiveStore, ImpossibleCreationDatesAreNotStored)
{
    Fixtures::Scratch scratch;
    ArchiveStore store(scratch.path(QStringLiteral("arsiv.sqlite")));
    const Date now = Dates::now();
    // The lower limit is tried from both sides: -189388800 is 2192 days before 2001, the first
    // second of 1995, and is kept, while one second earlier is refused. NaN needs its own entry
    // because every ordered comparison with it is false, so a check that only asks "too early or
    // too late" would let it through.
    const QHash<QString, Date> offered = {
        {QStringLiteral("year99"), -6e10},
        {QStringLiteral("year8338"), 2e11},
        {QStringLiteral("before1995"), -189388801.0},
        {QStringLiteral("after tomorrow"), now + 2 * 86400.0},
        {QStringLiteral("nan"), std::nan("")},
        {QStringLiteral("first1995"), -189388800.0},
        {QStringLiteral("real"), 500000000.0},
    };
    store.add(offered, QStringLiteral("mac"));
    EXPECT_EQ(store.createdDates(), (QHash<QString, Date>{{QStringLiteral("first1995"), -189388800.0},
                                                          {QStringLiteral("real"), 500000000.0}}));

    Raw raw(store.path());
    // Planted past the store's check. The text 'abc' stays text even in a numeric column, so the
    // reader has to cope with a wrong type as well as a wrong range.
    raw.exec("INSERT INTO created_dates VALUES('stored early', -6e10, 'x'), ('stored text', 'abc', 'x')");
    EXPECT_FALSE(store.createdDates().contains(QStringLiteral("stored early")));
    EXPECT_FALSE(store.createdDates().contains(QStringLiteral("stored text")));
    // Under the plain rule that the earliest date wins, -6e10 would beat 600000000 for good. An
    // impossible stored date must therefore lose to any possible one, even a later one.
    store.add(QHash<QString, Date>{{QStringLiteral("stored early"), 600000000.0}, {QStringLiteral("stored text"), 7e8}},
              QStringLiteral("mac"));
    EXPECT_EQ(store.createdDates().value(QStringLiteral("stored early")), 600000000.0);
    EXPECT_EQ(store.createdDates().value(QStringLiteral("stored text")), 7e8);
    // Skipping impossible rows is a choice of the reader and not damage, so it must leave no
    // failure behind.
    EXPECT_FALSE(store.readFailure());
}

// A call or a chat year whose date is none (not a number, before 1995, after tomorrow) is never
// stored; one stored before this check, or by hand, stays in the file but is read as nothing, so it
// cannot hold a card for good.
TEST(ArchiveStore, ImpossibleCallAndChatDatesAreNeitherStoredNorRead)
{
    Fixtures::Scratch scratch;
    ArchiveStore store(scratch.path(QStringLiteral("arsiv.sqlite")));
    const Date now = Dates::now();
    struct Case {
        const char* key;
        const char* stored; // the date as SQL writes it
        bool read;
    };
    // Four dates that must be ignored: too late, text, a blob, and one second before the lower
    // limit. The last two, the limit itself and an ordinary date, must be read, so the check can't
    // pass by dropping everything.
    const Case cases[] = {
        {"5320000001", "2e11", false},       {"5320000002", "'abc'", false},     {"5320000003", "x'00'", false},
        {"5320000004", "-189388801", false}, {"5320000005", "-189388800", true}, {"5320000006", "700000000", true},
    };
    Raw raw(store.path());
    QSet<QString> expected;
    for (const Case& c : cases) {
        // Two statements in one string plant the same key and date as a call and as a chat year.
        // The date is inserted as an SQL literal without extra quotes, so that numbers, text and
        // blobs keep their types.
        const QByteArray sql = QByteArray("INSERT INTO calls VALUES('") + c.key + "', '0' || '" + c.key + "', " +
                               c.stored +
                               ", 0, 0, 1, 0, 'mac', 0);"
                               "INSERT INTO chat_stats VALUES('telegram', '" +
                               c.key + "', 2024, 3, " + c.stored + ", 1)";
        raw.exec(sql.constData());
        if (c.read)
            expected.insert(QString::fromLatin1(c.key));
    }
    QSet<QString> calls;
    for (const CallRecord& call : store.allCalls())
        calls.insert(call.key);
    EXPECT_EQ(calls, expected);
    const QHash<QString, ChannelStat> chats = store.chatStats(QStringLiteral("telegram"));
    // The same expected set as for the calls, so both readers have to apply the same limits.
    EXPECT_EQ(QSet<QString>(chats.keyBegin(), chats.keyEnd()), expected);

    // Three calls are offered and one is counted: 2e11 and a time two days ahead are refused, the
    // present moment is stored. The refused ones are left out without an error and don't stop the
    // good one.
    EXPECT_EQ(
        store.add({call(QStringLiteral("5330000001"), 2e11), call(QStringLiteral("5330000002"), now + 2 * 86400.0),
                   call(QStringLiteral("5330000003"), now)},
                  QStringLiteral("mac")),
        1);
    // Neither the planted rows that were passed over nor the refused calls count as a failed read.
    EXPECT_FALSE(store.readFailure());
}
