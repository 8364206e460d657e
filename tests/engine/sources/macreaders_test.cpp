/*
 * Runs the readers of call history and Contacts against real SQLite files that fixture scripts
 * build, and then damage, in a scratch folder. Each read fills a `LoadResult`, and the tests
 * compare both the returned rows and what the result says about errors, missing permission and
 * dates left out. The fixtures point the temporary folder at a second scratch folder and check
 * after each test that no private copy stayed there. Error lines are compared word for word, so
 * the language is set to English before each test, and tests of Turkish texts change it
 * themselves.
 */
#include "core/errors.h"
#include "core/lang.h"
#include "core/text.h"
#include "engine/sources/macreaders.h"
#include "tests/common/fixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using Fixtures::ScopedEnv;

namespace {

// The recipes hold Turkish letters, so the bytes are read as UTF-8.
QString json(const char* text)
{
    return QString::fromUtf8(text);
}

// Creates missing parent folders and replaces what the file held. A failed assertion leaves only
// this helper, so the calling test goes on and fails at its own checks.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Base of the reader tests. Members are built in the order they are declared, so `tmp` has to
// stand before `tmpdir`, which takes its path.
struct ReaderTest : ::testing::Test {
    Fixtures::Scratch scratch;
    Fixtures::Scratch tmp;
    ScopedEnv tmpdir{"TMPDIR", tmp.path()};
    void SetUp() override { Lang::set(false); }
    // Runs while the members still exist, so the temporary folder can be listed before it is
    // removed. A reader that leaves its "Korvalo-" folder behind fails whichever test used it.
    void TearDown() override
    {
        // Every copy went away with its reader.
        EXPECT_TRUE(QDir(tmp.path()).entryList({QStringLiteral("Korvalo-*")}, QDir::Dirs).isEmpty());
    }
};

// The history gets a folder of its own inside the scratch folder, so a test can delete or refuse
// that folder without touching anything else.
struct CallTest : ReaderTest {
    QString db() const { return scratch.path(QStringLiteral("CallHistoryDB/CallHistory.storedata")); }
    void build(const char* recipe)
    {
        Fixtures::run(QStringLiteral("callhistory.py"), {db(), QStringLiteral("--recipe-json"), json(recipe)});
    }
};

// `loadContacts` is mostly called without a folder and finds these files through the environment
// variable, which therefore has to name the same place as `folder()`.
struct ContactsTest : ReaderTest {
    QString folder() const { return scratch.path(QStringLiteral("AddressBook")); }
    ScopedEnv abdir{"KORVALO_ABDIR", scratch.path(QStringLiteral("AddressBook"))};
    void build(const char* recipe)
    {
        Fixtures::run(QStringLiteral("addressbook.py"), {folder(), QStringLiteral("--recipe-json"), json(recipe)});
    }
    QString main() const { return folder() + QStringLiteral("/AddressBook-v22.abcddb"); }
    QString source(const QString& id) const
    {
        return folder() + QStringLiteral("/Sources/") + id + QStringLiteral("/AddressBook-v22.abcddb");
    }
};

} // namespace

TEST_F(CallTest, ReadsEveryStorageClassOfAddressAndSkipsUnusableRows)
{
    // Addresses are stored as text, integer, real and blob, and the last call lies only in the
    // write-ahead journal. Of the ten rows five survive: those with an undecodable or empty blob,
    // a null address, an address without digits or a null date are dropped.
    build(R"({"calls": [
        {"address": "+90 532 123 45 67", "date": 100.5, "duration": 61.5, "originated": 1, "answered": 1,
         "calltype": 1, "name": "Ayşe"},
        {"address": 905321234568, "date": 200, "originated": 0, "answered": 0, "calltype": 8, "name": ""},
        {"address": 5321234569.0, "date": 300, "calltype": 16},
        {"address": {"blob_hex": "3035333220313233203435203730"}, "date": 400},
        {"address": {"blob_hex": "ff0532"}, "date": 1},
        {"address": {"blob_hex": ""}, "date": 1},
        {"address": null, "date": 1},
        {"address": "no digits", "date": 1},
        {"address": "0532 123 45 71", "date": null}],
      "wal_calls": [{"address": "ayse@example.com", "date": 500, "originated": 1}]})");
    LoadResult result;
    const QList<CallRecord> calls = Loader::loadCalls(result, db());
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(u'\n').toStdString();
    // The loop below indexes five calls, so another count ends the test here.
    ASSERT_EQ(calls.size(), 5);
    struct Expected {
        QString key, raw;
        Date date;
        double duration;
        bool outgoing, answered, facetime;
        std::optional<QString> name;
    };
    // The rows also fix the defaults. Without `originated` a call is incoming, without `answered`
    // it is answered, and an empty name counts as none. Call types 8 and 16 are FaceTime, 1 and a
    // missing type are not. The real 5321234569.0 must come out without a decimal part, or its key
    // would gain a digit.
    const Expected expected[] = {
        {QStringLiteral("5321234567"), QStringLiteral("+90 532 123 45 67"), 100.5, 61.5, true, true, false,
         QStringLiteral("Ayşe")},
        {QStringLiteral("5321234568"), QStringLiteral("905321234568"), 200, 0, false, false, true, std::nullopt},
        {QStringLiteral("5321234569"), QStringLiteral("5321234569"), 300, 0, false, true, true, std::nullopt},
        {QStringLiteral("5321234570"), QStringLiteral("0532 123 45 70"), 400, 0, false, true, false, std::nullopt},
        {QStringLiteral("mail:ayse@example.com"), QStringLiteral("ayse@example.com"), 500, 0, true, true, false,
         std::nullopt},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].key, expected[i].key);
        EXPECT_EQ(calls[i].raw, expected[i].raw);
        EXPECT_EQ(calls[i].date, expected[i].date);
        EXPECT_EQ(calls[i].duration, expected[i].duration);
        EXPECT_EQ(calls[i].outgoing, expected[i].outgoing);
        EXPECT_EQ(calls[i].answered, expected[i].answered);
        EXPECT_EQ(calls[i].facetime, expected[i].facetime);
        EXPECT_EQ(calls[i].callName, expected[i].name);
    }
}

TEST_F(CallTest, ATableWithOnlyAddressAndDateGivesPlainAnsweredIncomingCalls)
{
    // Only the address and date columns are required; the others may be absent from the table. An
    // absent answered column must read as answered, or every call of such a file would count as
    // missed.
    build(R"({"omit": ["ZDURATION", "ZORIGINATED", "ZANSWERED", "ZCALLTYPE", "ZNAME"],
              "calls": [{"address": "05321234567", "date": 10}]})");
    LoadResult result;
    const QList<CallRecord> calls = Loader::loadCalls(result, db());
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].duration, 0);
    EXPECT_FALSE(calls[0].outgoing);
    EXPECT_TRUE(calls[0].answered);
    EXPECT_FALSE(calls[0].facetime);
    EXPECT_FALSE(calls[0].callName);
    EXPECT_TRUE(result.errors.isEmpty());
}

TEST_F(CallTest, FailuresBecomeOneLineEach)
{
    // `make` puts the file into the state under test, and `tr` and `en` are the complete lines
    // expected in each language.
    struct Case {
        const char* what;
        std::function<void(CallTest&)> make;
        QString tr, en;
    };
    // The cases fall into three kinds of line: the file isn't there, it is a database without the
    // needed table or column, or it can't be opened at all. An empty file belongs to the second
    // kind, because SQLite opens it without complaint.
    const Case cases[] = {
        {"missing file", [](CallTest&) {}, QStringLiteral("Arama geçmişi dosyası bu bilgisayarda yok: ") + db(),
         QStringLiteral("The call history file isn't on this computer: ") + db()},
        // SQLite opens an empty file as an empty database: it is no history without calls.
        {"empty file", [](CallTest& t) { writeFile(t.db(), {}); },
         QStringLiteral("Arama geçmişi beklenen biçimde değil (ZCALLRECORD): ") + db(),
         QStringLiteral("Call history isn't in the expected format (ZCALLRECORD): ") + db()},
        {"no ZDATE", [](CallTest& t) { t.build(R"({"omit": ["ZDATE"], "calls": [{"address": "1"}]})"); },
         QStringLiteral("Arama geçmişi beklenen biçimde değil (ZCALLRECORD): ") + db(),
         QStringLiteral("Call history isn't in the expected format (ZCALLRECORD): ") + db()},
        {"no table",
         [](CallTest& t) {
             // A Contacts database is a valid SQLite file that has no call table, which tests the
             // format check apart from the opening.
             Fixtures::run(QStringLiteral("addressbook.py"),
                           {t.scratch.path(QStringLiteral("ab")), QStringLiteral("--count"), QStringLiteral("1")});
             // `QFile::copy` doesn't create folders, so the target's parent has to exist first.
             QDir().mkpath(QFileInfo(t.db()).absolutePath());
             ASSERT_TRUE(QFile::copy(t.scratch.path(QStringLiteral("ab/AddressBook-v22.abcddb")), t.db()));
         },
         QStringLiteral("Arama geçmişi beklenen biçimde değil (ZCALLRECORD): ") + db(),
         QStringLiteral("Call history isn't in the expected format (ZCALLRECORD): ") + db()},
        {"not a database", [](CallTest& t) { writeFile(t.db(), QByteArray(5000, '\x01')); },
         QStringLiteral("Arama geçmişi okunamadı: Veritabanı açılamadı: ") + db() +
             QStringLiteral(": file is not a database"),
         QStringLiteral("Couldn't read call history: Couldn't open the database: ") + db() +
             QStringLiteral(": file is not a database")},
        {"a folder", [](CallTest& t) { QDir().mkpath(t.db()); },
         QStringLiteral("Arama geçmişi okunamadı: ") +
             scratch.path(QStringLiteral("CallHistoryDB/CallHistory.storedata")) + QStringLiteral(": Bir klasör"),
         QStringLiteral("Couldn't read call history: ") +
             scratch.path(QStringLiteral("CallHistoryDB/CallHistory.storedata")) + QStringLiteral(": Is a folder")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left. For the missing file, whose `make` does nothing, this
        // is the whole setup.
        QDir(scratch.path(QStringLiteral("CallHistoryDB"))).removeRecursively();
        c.make(*this);
        for (bool tr : {true, false}) {
            Lang::set(tr);
            // A fresh result for each language, since errors are collected in a list and the first
            // round's line would still be there.
            LoadResult result;
            EXPECT_TRUE(Loader::loadCalls(result, db()).isEmpty());
            EXPECT_EQ(result.errors, QStringList{tr ? c.tr : c.en});
            // A file that is not there has no problem of its own: its card is that of no calls.
            EXPECT_EQ(result.callHistoryProblem,
                      std::string_view(c.what) == "missing file" ? QString() : result.errors.value(0));
            // None of these failures is a refusal, so the user must not be sent to grant a
            // permission that wouldn't help.
            EXPECT_FALSE(result.needsAccess);
        }
    }
}

// A named pipe in place of the history or of its journal would stall the load for good, a link to
// /dev/zero would fill the disk: each is one error line, at once, and no permission problem.
TEST_F(CallTest, PipesAndLinksAreRefusedAloud)
{
    using namespace std::chrono_literals;
    Lang::set(false);
    // 64 << 20 is 67108864 bytes, far more than these small databases need. It bounds the damage
    // should a reader start copying the endless device.
    const Fixtures::FileSizeCap cap(64 << 20);
    const QString notRegular = QStringLiteral(": not a regular file (a link, named pipe or device)");
    struct Case {
        const char* what;
        std::function<void()> make;
        QString place; // what the line names
    };
    const Case cases[] = {
        {"link to /dev/zero", [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), db())); }, db()},
        {"pipe", [&] { Fixtures::makePipe(db()); }, db()},
        {"pipe as journal",
         [&] {
             // The history itself is a proper database here, so only the journal can be the cause,
             // and the line has to name the journal's path.
             build(R"({"calls": [{"address": "1", "date": 1}]})");
             Fixtures::makePipe(db() + QStringLiteral("-wal"));
         },
         db() + QStringLiteral("-wal")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(scratch.path("CallHistoryDB")).removeRecursively();
        // The folder is made again at once, because neither a link nor a pipe can be created in a
        // folder that isn't there.
        QDir().mkpath(scratch.path("CallHistoryDB"));
        c.make();
        LoadResult result;
        const auto read = [&] { EXPECT_TRUE(Loader::loadCalls(result, db()).isEmpty()); };
        // The last argument can open the other ends of the pipes, so a reader that blocks on one
        // is released and the test fails instead of hanging.
        EXPECT_TRUE(Fixtures::finishesWithin(10s, read, [&] { Fixtures::openPipeEnds(db()); }));
        EXPECT_EQ(result.errors, QStringList{QStringLiteral("Couldn't read call history: ") + c.place + notRegular});
        EXPECT_FALSE(result.needsAccess);
    }
}

// A history damaged in the middle: the calls before the damage are kept, and a line with the
// database's reason says the rest is missing (it is the call-history card's text too).
TEST_F(CallTest, DamagedInTheMiddleIsAnErrorNotTheEnd)
{
    // 2500 calls spread over many database pages, so some can be read before the damaged one is
    // reached.
    Fixtures::run(QStringLiteral("callhistory.py"), {db(), QStringLiteral("--count"), QStringLiteral("2500")});
    Fixtures::run(QStringLiteral("damage.py"), {db(), QStringLiteral("ZCALLRECORD")});
    for (bool tr : {false, true}) {
        Lang::set(tr);
        LoadResult result;
        const QList<CallRecord> calls = Loader::loadCalls(result, db());
        // Only the bounds are checked: how many calls come before the damage depends on how SQLite
        // laid out the pages. Zero would mean that the good part was thrown away, 2500 that the
        // damage was not met.
        EXPECT_GT(calls.size(), 0);
        EXPECT_LT(calls.size(), 2500);
        const QString reason = db() + QStringLiteral(": database disk image is malformed");
        EXPECT_EQ(result.errors, QStringList{(tr ? QStringLiteral("Arama geçmişi okunamadı: ")
                                                 : QStringLiteral("Couldn't read call history: ")) +
                                             reason});
        EXPECT_EQ(result.callHistoryProblem, result.errors.value(0));
        EXPECT_FALSE(result.needsAccess);
    }
}

// A date no calendar holds (1e300) is no date: such a call is dropped like one without a date.
TEST_F(CallTest, ADateOutOfEveryCalendarIsNoDate)
{
    build(R"({"calls": [{"address": "1", "date": 1e300}, {"address": "2", "date": -1e300},
                        {"address": "3", "date": 700000000}]})");
    LoadResult result;
    const QList<CallRecord> calls = Loader::loadCalls(result, db());
    // Both signs of the huge value are dropped, and the ordinary date after them is still read, so
    // a bad row doesn't end the loop.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].key, QStringLiteral("3"));
    EXPECT_TRUE(result.errors.isEmpty());
}

// A date that is none (not a number, before 1995, after the day after now) leaves its call out and
// is counted for the card; a call without a date or an address is no call and is not counted.
TEST_F(CallTest, ImpossibleDatesAreLeftOutAndCounted)
{
    // Dates count seconds from the start of 2001. The upper limit is `now` plus one day, 757000000
    // + 86400 = 757086400, and the lower one is 1995-01-01, 2192 days before 2001, or -189388800.
    const Date now = 757000000; // 2024-12-28
    build(R"({"calls": [{"address": "1", "date": 700000000},
                        {"address": "2", "date": "2024-05-01 10:00:00"},
                        {"address": "3", "date": {"blob_hex": "3730303030303030"}},
                        {"address": "4", "date": 2e11},
                        {"address": "5", "date": -189388801},
                        {"address": "6", "date": -189388800},
                        {"address": "7", "date": 757086400},
                        {"address": "8", "date": 757086401},
                        {"address": "9", "date": null},
                        {"address": null, "date": 2e11}]})");
    LoadResult result;
    const QList<CallRecord> calls = Loader::loadCalls(result, db(), now);
    QStringList keys;
    for (const CallRecord& call : calls)
        keys.append(call.key);
    // Calls 6 and 7 lie exactly on the two limits and are kept, so both limits are inclusive.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("1"), QStringLiteral("6"), QStringLiteral("7")}));
    // Calls 2 (text), 3 (blob), 4, 5 and 8 are counted. Call 9 has no date and the last row no
    // address, so neither adds to the count, although that last row also has an impossible date.
    EXPECT_EQ(result.callsLeftOut, 5);
    EXPECT_EQ(result.callHistoryFile, db());
    EXPECT_TRUE(result.errors.isEmpty());
}

TEST_F(CallTest, RefusedFileOrFolderSetsNeedsAccess)
{
    // Root ignores permission bits, so no refusal could be produced.
    if (Fixtures::runningAsRoot())
        GTEST_SKIP() << "root reads any file";
    build(R"({"calls": [{"address": "1", "date": 1}]})");
    // A refused folder hides whether the file is there: that is a refusal, not a missing file.
    for (const QString& refused : {db(), scratch.path(QStringLiteral("CallHistoryDB"))}) {
        SCOPED_TRACE(refused.toStdString());
        QFile file(refused);
        // Kept so that it can be put back at the end of the round: the second round needs a
        // readable file inside the refused folder, and a folder left closed could not be cleaned
        // up.
        const auto permissions = file.permissions();
        ASSERT_TRUE(file.setPermissions(QFileDevice::Permissions()));
        LoadResult result;
        EXPECT_TRUE(Loader::loadCalls(result, db()).isEmpty());
        EXPECT_TRUE(result.needsAccess);
        // Exactly one line, and the index below relies on it. Only its start is compared, because
        // the rest differs between a refused file and a refused folder.
        ASSERT_EQ(result.errors.size(), 1);
        EXPECT_TRUE(result.errors[0].startsWith(QStringLiteral("Couldn't read call history: ")))
            << result.errors[0].toStdString();
        file.setPermissions(permissions);
    }
}

// Our own private folder refused (a read-only temporary folder) is no missing permission for the
// call history: the line says what failed, and Full Disk Access is not asked for.
TEST_F(CallTest, RefusedTemporaryFolderIsNotAMissingPermission)
{
    if (Fixtures::runningAsRoot())
        GTEST_SKIP() << "root writes into any folder";
    build(R"({"calls": [{"address": "1", "date": 1}]})");
    QFile folder(tmp.path());
    const auto permissions = folder.permissions();
    // The owner may list and enter the folder but not create anything in it, so the reader fails
    // on making its private copy, not on the history.
    ASSERT_TRUE(folder.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    LoadResult result;
    EXPECT_TRUE(Loader::loadCalls(result, db()).isEmpty());
    // Put back before any check that could leave the test early, so the folder can still be listed
    // and removed afterwards.
    folder.setPermissions(permissions);
    EXPECT_FALSE(result.needsAccess);
    ASSERT_EQ(result.errors.size(), 1);
    // The private folder's name goes on after "Korvalo-" with a part the test can't know, so the
    // start and the end of the line are compared separately.
    EXPECT_TRUE(result.errors[0].startsWith(QStringLiteral("Couldn't read call history: ") + tmp.path() +
                                            QStringLiteral("/Korvalo-")))
        << result.errors[0].toStdString();
    EXPECT_TRUE(result.errors[0].endsWith(QStringLiteral(": Permission denied"))) << result.errors[0].toStdString();
}

TEST(Loader, PermissionIsDecidedByTheOperatingSystemsErrorOnly)
{
    struct Case {
        SystemError error;
        bool permission;
    };
    // The code alone doesn't decide. EACCES counts when it comes through `fromErrno`, but not when
    // the same number and domain are passed to the plain constructor, and not when it concerns our
    // own folder.
    const Case cases[] = {
        {SystemError::fromErrno(EACCES, QStringLiteral("x")), true},
        {SystemError::fromErrno(EPERM, QStringLiteral("x")), true},
        {SystemError::fromErrno(ENOENT, QStringLiteral("x")), false},
        // Code 1 of another domain (a database that does not open) is damage, not a refusal.
        {SystemError(QStringLiteral("sqlite"), 1, QStringLiteral("Couldn't open the database: x")), false},
        {SystemError(QStringLiteral("posix"), EACCES, QStringLiteral("no errno carried")), false},
        // Our own private folder refused is not the source's permission.
        {SystemError::ownFile(EACCES, QStringLiteral("x")), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Loader::isPermissionError(c.error), c.permission) << c.error.description().toStdString();
    // An exception that isn't a `SystemError` carries no system code, so it is never taken for a
    // refusal.
    EXPECT_FALSE(Loader::isPermissionError(std::runtime_error("x")));
}

TEST_F(ContactsTest, ReadsEveryFileWithTheFirstRowOfANameAndKeyWinning)
{
    // The cards set up collisions: one person with the same number in two spellings, the same
    // person in another letter case in a second file, and two nameless cards sharing a number.
    // They also cover an empty organisation, an empty uid, a number stored as an integer, an
    // address without "@" and a card found only in the journal.
    build(R"({
      "main": [
        {"first": "Ayşe", "last": "Yılmaz", "uid": "A1", "created": 100, "modified": 200,
         "phones": [{"number": "0532 123 45 67", "label": "_$!<Mobile>!$_"},
                    {"number": "+90 532 123 45 67", "label": "iş"}],
         "emails": ["Ayse@Example.com"]},
        {"first": null, "last": null, "org": "Kaya Ltd", "uid": "K1", "phones": ["0212 555 00 00"]},
        {"uid": "N1", "phones": ["0533 000 00 01"]},
        {"uid": "N2", "phones": ["0533 000 00 01"]},
        {"org": "", "uid": "E1", "phones": ["0533 000 00 02"]},
        {"first": "Zero", "uid": "", "phones": [5551234], "emails": [{"address": "nodigits", "label": "x"}]}],
      "sources": {
        "S1": {"cards": [{"first": "ayşe", "last": "yılmaz", "uid": "A2", "phones": ["05321234567"]}],
               "wal_cards": [{"first": "Walter", "uid": "W1", "phones": [{"number": "0544 444 44 44", "label": "_$!<>!$_"}]}]},
        "S2": []}})");
    LoadResult result;
    const QStringList files = Loader::addressBookFiles(result);
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0], main());
    // Only the main file has a fixed place, the first. The account files come in the order the
    // folder lists them, so they are compared as a set.
    EXPECT_EQ(QSet<QString>(files.begin() + 1, files.end()),
              (QSet<QString>{source(QStringLiteral("S1")), source(QStringLiteral("S2"))}));

    const QList<PhoneEntry> entries = Loader::loadContacts(result);
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(u'\n').toStdString();
    EXPECT_FALSE(result.needsAccess);

    QStringList seen;
    for (const PhoneEntry& e : entries)
        seen << e.name + QStringLiteral("|") + e.key + QStringLiteral("|") + e.label;
    // Within a file the phone entries come first, then the mail entries, and then the next file
    // follows. A phone without a label becomes "Mobile", while the system label with nothing
    // inside its brackets becomes an empty one. "nodigits" is no mail address and gives no entry.
    EXPECT_EQ(
        seen,
        (QStringList{QStringLiteral("Ayşe Yılmaz|5321234567|Mobile"), QStringLiteral("Kaya Ltd|2125550000|Mobile"),
                     QStringLiteral("(no name)|5330000001|Mobile"), QStringLiteral("(no name)|5330000002|Mobile"),
                     QStringLiteral("Zero|5551234|Mobile"), QStringLiteral("Ayşe Yılmaz|mail:ayse@example.com|email"),
                     QStringLiteral("Walter|5444444444|")}));
    const PhoneEntry& ayse = entries[0];
    // The spelling and label of the first row are kept. The second row, with "+90" and another
    // label, has the same name and key and is dropped.
    EXPECT_EQ(ayse.number, QStringLiteral("0532 123 45 67"));
    EXPECT_EQ(ayse.created, 100);
    EXPECT_EQ(ayse.modified, 200);
    EXPECT_EQ(ayse.uid, QStringLiteral("A1"));
    EXPECT_EQ(ayse.org, QStringLiteral(""));
    EXPECT_EQ(entries[1].org, QStringLiteral("Kaya Ltd"));
    EXPECT_FALSE(entries[1].created);
    EXPECT_EQ(entries[4].number, QStringLiteral("5551234"));
    EXPECT_EQ(entries[5].number, QStringLiteral("Ayse@Example.com"));

    // Uids are collected even from cards that give no new entry. A2 joins A1 under one name
    // although its number was a repeat, and N1 and N2 both appear though they share one entry.
    // Nameless cards are keyed by their uid, so they are not merged into one person. "Zero" has an
    // empty uid and is absent.
    const QHash<QString, QSet<QString>> expectedUIDs{
        {QStringLiteral("ad:") + Text::lowerIdentity(QStringLiteral("Ayşe Yılmaz")),
         {QStringLiteral("A1"), QStringLiteral("A2")}},
        {QStringLiteral("ad:kaya ltd"), {QStringLiteral("K1")}},
        {QStringLiteral("uid:N1"), {QStringLiteral("N1")}},
        {QStringLiteral("uid:N2"), {QStringLiteral("N2")}},
        {QStringLiteral("uid:E1"), {QStringLiteral("E1")}},
        {QStringLiteral("ad:walter"), {QStringLiteral("W1")}},
    };
    EXPECT_EQ(result.cardUIDs, expectedUIDs);
    // Per file in the order read: the main file, then the two account files in listing order.
    const QVariantList perFile = result.matchStats.value(QStringLiteral("kaynak_dosya_basina_yeni_kayit")).toList();
    ASSERT_EQ(perFile.size(), 3);
    // The main file gives five phone entries and one mail entry. S1 adds only Walter and S2
    // nothing, and since their order isn't fixed, just the sum of the two is checked.
    EXPECT_EQ(perFile[0].toInt(), 6);
    EXPECT_EQ(perFile[1].toInt() + perFile[2].toInt(), 1);
}

TEST_F(ContactsTest, TurkishLabelsAndNames)
{
    Lang::set(true);
    // The address has no label of its own and the card no name, so both texts come from the
    // current language.
    build(R"({"main": [{"uid": "N1", "emails": ["x@y.z"]}]})");
    LoadResult result;
    const QList<PhoneEntry> entries = Loader::loadContacts(result);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].label, QStringLiteral("e-posta"));
    EXPECT_EQ(entries[0].name, PhoneEntry::unnamed());
}

TEST_F(ContactsTest, MissingFolderAndUnlistableSources)
{
    {
        LoadResult result;
        EXPECT_TRUE(Loader::loadContacts(result).isEmpty());
        // With no main file the attempt to list the account folder decides the line, which is why
        // it names "/Sources" and not the folder above it.
        EXPECT_EQ(result.errors, QStringList{QStringLiteral("Couldn't read Contacts: ") + folder() +
                                             QStringLiteral("/Sources: No such file or folder")});
        EXPECT_FALSE(result.needsAccess);
        // No file was read, so the list is empty rather than holding a 0.
        EXPECT_EQ(result.matchStats.value(QStringLiteral("kaynak_dosya_basina_yeni_kayit")).toList(), QVariantList{});
    }
    // "Sources" is a file, so it cannot be listed: a line only when the main file is missing too.
    writeFile(folder() + QStringLiteral("/Sources"), "not a folder");
    {
        LoadResult result;
        EXPECT_TRUE(Loader::addressBookFiles(result).isEmpty());
        EXPECT_EQ(result.errors, QStringList{QStringLiteral("Couldn't read Contacts: ") + folder() +
                                             QStringLiteral("/Sources: Not a folder")});
    }
    // Built in another folder and only the main file copied over, so that "Sources" stays a plain
    // file in the folder under test.
    Fixtures::run(QStringLiteral("addressbook.py"),
                  {scratch.path(QStringLiteral("other")), QStringLiteral("--recipe-json"),
                   QStringLiteral(R"({"main": [{"first": "A", "phones": ["1"]}]})")});
    ASSERT_TRUE(QFile::copy(scratch.path(QStringLiteral("other/AddressBook-v22.abcddb")), main()));
    LoadResult result;
    EXPECT_EQ(Loader::loadContacts(result).size(), 1);
    EXPECT_TRUE(result.errors.isEmpty());
}

TEST_F(ContactsTest, AFileThatCannotBeReadIsReportedAndSkipped)
{
    build(R"({"main": [{"first": "A", "phones": ["1"]}], "sources": {"S1": [{"first": "B", "phones": ["2"]}]}})");
    // Placed beside two good files, so the test shows that one bad account stops neither the main
    // file nor the other account.
    writeFile(source(QStringLiteral("BROKEN")), QByteArray(3000, 'z'));
    LoadResult result;
    const QList<PhoneEntry> entries = Loader::loadContacts(result);
    EXPECT_EQ(entries.size(), 2);
    EXPECT_EQ(result.errors,
              QStringList{QStringLiteral("Couldn't read the Contacts file: Couldn't open the database: ") +
                          source(QStringLiteral("BROKEN")) + QStringLiteral(": file is not a database")});
    EXPECT_FALSE(result.needsAccess);
    // Two numbers for three files: one that doesn't open adds nothing to the list, unlike a
    // readable file without new entries, which adds a 0.
    EXPECT_EQ(result.matchStats.value(QStringLiteral("kaynak_dosya_basina_yeni_kayit")).toList(),
              (QVariantList{1LL, 1LL}));
}

TEST_F(ContactsTest, LinksAndPipesInAFilesPlaceAreRefusedAloud)
{
    using namespace std::chrono_literals;
    Lang::set(false);
    const Fixtures::FileSizeCap cap(64 << 20);
    build(R"({"main": [{"first": "A", "phones": ["1"]}],
              "sources": {"ZERO": [{"first": "B", "phones": ["2"]}], "PIPE": [{"first": "C", "phones": ["3"]}]}})");
    // The good file is removed first, because a link can't be created over an existing name.
    ASSERT_TRUE(QFile::remove(source(QStringLiteral("ZERO"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), source(QStringLiteral("ZERO"))));
    ASSERT_TRUE(QFile::remove(source(QStringLiteral("PIPE"))));
    Fixtures::makePipe(source(QStringLiteral("PIPE")));
    LoadResult result;
    // Declared outside the lambda, which fills it, so it can be examined once the timed read is
    // over.
    QList<PhoneEntry> entries;
    EXPECT_TRUE(Fixtures::finishesWithin(
        10s, [&] { entries = Loader::loadContacts(result); },
        [&] { Fixtures::openPipeEnd(source(QStringLiteral("PIPE"))); }));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name, QStringLiteral("A"));
    QStringList expected;
    for (const char* id : {"ZERO", "PIPE"})
        expected << QStringLiteral("Couldn't read the Contacts file: ") + source(QLatin1String(id)) +
                        QStringLiteral(": not a regular file (a link, named pipe or device)");
    // The two accounts are read in listing order, which isn't fixed, so both lists are sorted
    // before they are compared.
    result.errors.sort();
    expected.sort();
    EXPECT_EQ(result.errors, expected);
    EXPECT_FALSE(result.needsAccess);
}

// A Contacts file damaged in the middle keeps the entries read before the damage and the other
// files, and says in one line that it was not read whole.
TEST_F(ContactsTest, DamagedInTheMiddleIsAnErrorNotTheEnd)
{
    Fixtures::run(QStringLiteral("addressbook.py"), {folder(), QStringLiteral("--count"), QStringLiteral("600")});
    // The name of the first account file as the fixture script gives it for generated address
    // books. It has to follow the script if that changes its naming.
    const QString damaged = source(QStringLiteral("00000001-SOURCE-0"));
    Fixtures::run(QStringLiteral("damage.py"), {damaged, QStringLiteral("ZABCDPHONENUMBER")});
    LoadResult result;
    const QList<PhoneEntry> entries = Loader::loadContacts(result);
    EXPECT_GT(entries.size(), 0);
    // One line for the file, though its phone table is read row by row. The same text becomes the
    // Contacts problem, so the incomplete list isn't taken for a full one.
    EXPECT_EQ(result.errors, QStringList{QStringLiteral("Couldn't read the Contacts file: ") + damaged +
                                         QStringLiteral(": database disk image is malformed")});
    EXPECT_EQ(result.contactsProblem, result.errors.value(0));
    EXPECT_FALSE(result.needsAccess);
    LoadResult whole;
    // Builds the same 600 cards again, this time undamaged, to learn how many entries a full read
    // gives. The damaged read must have fewer.
    Fixtures::run(QStringLiteral("addressbook.py"), {folder(), QStringLiteral("--count"), QStringLiteral("600")});
    EXPECT_LT(entries.size(), Loader::loadContacts(whole).size());
    EXPECT_TRUE(whole.errors.isEmpty());
    EXPECT_TRUE(whole.contactsProblem.isEmpty());
}

// SQLite opens an empty file as an empty database, and one without the card table reads no rows
// without an error: such a file is damaged, and it must not pass for an account without cards.
TEST_F(ContactsTest, AFileWithoutTheCardTableIsDamagedNotEmpty)
{
    // `spoil` is handed the path in `file` after all three files have been built, so each case
    // starts from the same good address book.
    struct Case {
        const char* what;
        QString file;
        std::function<void(const QString&)> spoil;
    };
    const auto truncate = [](const QString& path) { ASSERT_TRUE(QFile::resize(path, 0)); };
    const Case cases[] = {
        {"empty account", source(QStringLiteral("S1")), truncate},
        {"empty main file", main(), truncate},
        {"a database without the card table", source(QStringLiteral("S1")),
         [this](const QString& path) {
             // The old file is removed first so that the call-history script builds a new database
             // in its place: valid SQLite, but without the card table.
             ASSERT_TRUE(QFile::remove(path));
             Fixtures::run(QStringLiteral("callhistory.py"),
                           {path, QStringLiteral("--recipe-json"), QStringLiteral(R"({"calls": []})")});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder()).removeRecursively();
        build(R"({"main": [{"first": "A", "phones": ["1"]}], "sources": {"S1": [{"first": "B", "phones": ["2"]}],
                  "S2": [{"first": "C", "phones": ["3"]}]}})");
        c.spoil(c.file);
        for (bool tr : {true, false}) {
            Lang::set(tr);
            LoadResult result;
            // Each of the three files holds one entry, so losing one file leaves two, whichever it
            // was.
            EXPECT_EQ(Loader::loadContacts(result).size(), 2);
            EXPECT_EQ(result.errors, QStringList{tr ? QStringLiteral("Kişiler dosyası okunamadı: ") + c.file +
                                                          QStringLiteral(": kişi tablosu yok")
                                                    : QStringLiteral("Couldn't read the Contacts file: ") + c.file +
                                                          QStringLiteral(": no card table")});
            EXPECT_EQ(result.contactsProblem, result.errors.value(0));
            EXPECT_FALSE(result.needsAccess);
            // Like a file that does not open, it counts no entries of its own.
            EXPECT_EQ(result.matchStats.value(QStringLiteral("kaynak_dosya_basina_yeni_kayit")).toList(),
                      (QVariantList{1LL, 1LL}));
        }
    }
}

// A file whose other tables or columns differ from those the reader asks for (another version's,
// or one a tool changed) is no account without cards either: every such case is a line naming the
// file and what it lacks, and the Contacts problem that keeps a restore from comparing; the other
// files are read. A file in a pipe's place is refused the same way.
TEST_F(ContactsTest, ATableOrColumnThatDiffersIsDamagedNotEmpty)
{
    struct Case {
        const char* change; // of damage.py; empty: a pipe in the main file's place; "loop": a link to itself
        const char* target;
        QString reason;
    };
    // The reasons are SQLite's own messages and contain the short table names of the reader's
    // statements, as in "r.ZUNIQUEID". Renaming those in a statement changes the expected text
    // here. The last two cases are refused before SQLite sees the file.
    const Case cases[] = {
        {"--drop-column", "ZABCDRECORD.ZUNIQUEID", QStringLiteral("no such column: r.ZUNIQUEID")},
        {"--rename-table", "ZABCDPHONENUMBER", QStringLiteral("no such table: ZABCDPHONENUMBER")},
        {"--rename-column", "ZABCDPHONENUMBER.ZFULLNUMBER", QStringLiteral("no such column: p.ZFULLNUMBER")},
        {"--rename-table", "ZABCDEMAILADDRESS", QStringLiteral("no such table: ZABCDEMAILADDRESS")},
        {"", "", QStringLiteral("not a regular file (a link, named pipe or device)")},
        {"loop", "", QStringLiteral("not a regular file (a link, named pipe or device)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        QDir(folder()).removeRecursively();
        build(R"({"main": [{"first": "A", "phones": ["1"]}], "sources": {"S1": [{"first": "B", "phones": ["2"]}],
                  "S2": [{"first": "C", "phones": ["3"]}]}})");
        if (c.change == std::string_view("loop")) {
            ASSERT_TRUE(QFile::remove(main()));
            // The target is relative to the link's own folder, so the link points at itself and
            // can't be followed to any file.
            ASSERT_TRUE(QFile::link(QStringLiteral("AddressBook-v22.abcddb"), main()));
        } else if (*c.change) {
            Fixtures::run(QStringLiteral("damage.py"), {main(), QLatin1String(c.change), QLatin1String(c.target)});
        } else {
            ASSERT_TRUE(QFile::remove(main()));
            Fixtures::makePipe(main());
        }
        LoadResult result;
        const QList<PhoneEntry> entries = Loader::loadContacts(result);
        QStringList names;
        for (const PhoneEntry& e : entries)
            names << e.name;
        // The other files are read; of the changed one, what a statement that ran could read.
        EXPECT_TRUE(names.contains(QStringLiteral("B")) && names.contains(QStringLiteral("C")));
        // One line even where more than one statement could fail on the changed file.
        ASSERT_EQ(result.errors.size(), 1);
        EXPECT_TRUE(result.errors[0].startsWith(QStringLiteral("Couldn't read the Contacts file: ")));
        // The path and the reason have to stand together at the end. What may come between the
        // fixed start and the path is left open.
        EXPECT_TRUE(result.errors[0].endsWith(main() + QStringLiteral(": ") + c.reason))
            << result.errors[0].toStdString();
        EXPECT_EQ(result.contactsProblem, result.errors.value(0));
        EXPECT_FALSE(result.needsAccess);
    }
}

// A creation date stored as text is no date (SQLite would read it as 2001-01-01); the card is read.
TEST_F(ContactsTest, ACreationDateOfTheWrongTypeIsNoDate)
{
    build(R"({"main": [{"first": "A", "created": 500000000, "modified": 500000000, "phones": ["1"]}]})");
    // Changes the column's stored type after the build, since the recipe itself writes the date as
    // a number.
    Fixtures::run(QStringLiteral("damage.py"),
                  {main(), QStringLiteral("--set-text"), QStringLiteral("ZABCDRECORD.ZCREATIONDATE")});
    LoadResult result;
    const QList<PhoneEntry> entries = Loader::loadContacts(result);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_FALSE(entries[0].created);
    // The two dates are judged separately: a bad creation date doesn't take the change date with
    // it.
    EXPECT_EQ(entries[0].modified, 500000000.0);
    EXPECT_EQ(result.cardDatesLeftOut, 1);
    EXPECT_TRUE(result.errors.isEmpty());
}

// A creation date no calendar holds (1e300) is no creation date.
TEST_F(ContactsTest, ADateOutOfEveryCalendarIsNoDate)
{
    build(R"({"main": [{"first": "A", "created": 1e300, "modified": -1e300, "phones": ["1"]}]})");
    LoadResult result;
    const QList<PhoneEntry> entries = Loader::loadContacts(result);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_FALSE(entries[0].created);
    EXPECT_FALSE(entries[0].modified);
    // Both dates of the card are impossible, yet it counts once, because cards are counted and not
    // dates.
    EXPECT_EQ(result.cardDatesLeftOut, 1);
}

// A creation or change date that is none at `now` (before 1995, after the day after now) is read as
// no date and its card counted once, whatever number of rows it has and in whichever file; a card
// without dates is not counted.
TEST_F(ContactsTest, ImpossibleCardDatesAreNoDatesAndCounted)
{
    const Date now = 757000000; // 2024-12-28
    // The limits are those of the call dates: -189388800 and 757086400 are the last accepted
    // values, and one second beyond either is none. Card C crosses the lower limit with its
    // creation date only, and card D the upper one with its change date only. The account's B has
    // another number, so its row is kept beside the main file's B.
    build(R"({"main": [{"first": "A", "created": 700000000, "modified": 757086400, "phones": ["1"]},
                       {"first": "B", "created": 2e11, "modified": 700000000, "phones": ["2", "3"],
                        "emails": ["b@example.com"]},
                       {"first": "C", "created": -189388801, "modified": -189388800, "phones": ["4"]},
                       {"first": "D", "created": 757086400, "modified": 757086401, "phones": ["5"]},
                       {"first": "E", "created": null, "modified": null, "phones": ["6"]}],
              "sources": {"S": [{"first": "B", "created": -1e9, "phones": ["7"]}]}})");
    LoadResult result;
    const QList<PhoneEntry> entries = Loader::loadContacts(result, folder(), now);
    QStringList dates;
    // Shows whole seconds, or "-" for no date, so that one string holds everything compared for a
    // row.
    const auto shown = [](const std::optional<Date>& d) {
        return d ? QString::number(qint64(*d)) : QStringLiteral("-");
    };
    for (const PhoneEntry& e : entries)
        dates.append(e.number + QLatin1Char(' ') + shown(e.created) + QLatin1Char(' ') + shown(e.modified));
    // Sorting makes the comparison independent of the order in which phones, addresses and files
    // are read.
    dates.sort();
    // The three rows of the main file's B (2, 3 and the address) all lose the creation date and
    // keep the change date, because the dates belong to the card and not to the row.
    EXPECT_EQ(dates, (QStringList{QStringLiteral("1 700000000 757086400"), QStringLiteral("2 - 700000000"),
                                  QStringLiteral("3 - 700000000"), QStringLiteral("4 - -189388800"),
                                  QStringLiteral("5 757086400 -"), QStringLiteral("6 - -"), QStringLiteral("7 - -"),
                                  QStringLiteral("b@example.com - 700000000")}));
    EXPECT_EQ(result.cardDatesLeftOut, 4); // B, C, D and the other file's B
    EXPECT_TRUE(result.errors.isEmpty());
}

TEST_F(ContactsTest, RefusedSourcesSetNeedsAccess)
{
    if (Fixtures::runningAsRoot())
        GTEST_SKIP() << "root reads any folder";
    build(R"({"main": [{"first": "A", "phones": ["1"]}], "sources": {"S1": [{"first": "B", "phones": ["2"]}]}})");
    // Closes the account folder only. The main file beside it stays readable, which is why one
    // entry is still expected.
    ASSERT_TRUE(QFile(folder() + QStringLiteral("/Sources")).setPermissions(QFileDevice::Permissions()));
    LoadResult result;
    EXPECT_EQ(Loader::loadContacts(result).size(), 1);
    EXPECT_TRUE(result.needsAccess);
    // A refusal is reported through `needsAccess` alone while the main file can be read; an error
    // line as well would tell the user the same thing twice.
    EXPECT_TRUE(result.errors.isEmpty());
    // Gives the owner access again, since the scratch folder can't be emptied while a folder
    // inside it is closed.
    QFile(folder() + QStringLiteral("/Sources"))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
