/*
 * Checks that a database is read through a private copy: SQLiteCopy puts the file and the journals
 * it finds into a folder of its own under TMPDIR, queries run on that copy, and the folder goes
 * when the object does. The fixture keeps source files and TMPDIR apart, so whatever a failed copy
 * leaves behind shows up in the second folder. A source that can't be copied or opened makes the
 * constructor throw, while a query that fails returns its reason as text, with nullopt for
 * success.
 */
#include "core/errors.h"
#include "core/io/foreignfile.h"
#include "core/lang.h"
#include "core/sqlite/sqlitecopy.h"
#include "tests/common/fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

using Fixtures::ScopedEnv;

namespace {

QStringList korvaloFolders(const QString& tmp)
{
    return QDir(tmp).entryList({QStringLiteral("Korvalo-*")}, QDir::Dirs | QDir::Hidden);
}

QByteArray digest(const QString& path)
{
    // A file that can't be opened gives an empty digest, so two missing files would compare as
    // equal. The test that relies on the log's digest asserts first that the log exists.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

int mode(const QString& path)
{
    struct stat st {};
    // The mask drops the file type but keeps setuid, setgid and sticky, so an extra bit would show
    // as a difference from 0700 or 0600. -1 matches no real mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

int countCalls(const SQLiteCopy& copy)
{
    // Starts at -1 so that a query that never calls back can't pass for a count of 0.
    int n = -1;
    EXPECT_EQ(copy.query("SELECT count(*) FROM ZCALLRECORD", [&](SQLiteStatement& s) { n = int(s.int64(0)); }),
              std::nullopt);
    return n;
}

// Each test gets its own temporary directory so that parallel tests cannot leave or take folders.
struct CopyTest : ::testing::Test {
    Fixtures::Scratch scratch;
    Fixtures::Scratch tmp;
    // Must come after tmp, whose path it takes: members are built in the order they are declared
    // and destroyed in reverse, so the folder exists for as long as this object does.
    ScopedEnv tmpdir{"TMPDIR", tmp.path()};
};

} // namespace

TEST_F(CopyTest, ReadsRowsThatExistOnlyInTheWriteAheadLogWithoutTouchingTheSource)
{
    const QString db = scratch.path(QStringLiteral("Call History/CallHistory.storedata"));
    // One call is in the database file and one only in its log, so a copy made without the log
    // would count 1 instead of 2.
    Fixtures::run(QStringLiteral("callhistory.py"),
                  {db, QStringLiteral("--recipe-json"),
                   QStringLiteral(R"({"calls":[{"address":"1","date":1}],"wal_calls":[{"address":"2","date":2}]})")});
    ASSERT_TRUE(QFile::exists(db + QStringLiteral("-wal")));
    // Even a reader can change the -shm file of a database in write-ahead mode, so comparing its
    // digest would show that the source itself had been opened instead of the copy.
    const QByteArray before = digest(db), walBefore = digest(db + QStringLiteral("-wal")),
                     shmBefore = digest(db + QStringLiteral("-shm"));
    // Declared outside the block because the removal is checked after the copy is destroyed.
    QString folder;
    {
        SQLiteCopy copy(db);
        folder = copy.tmpDir();
        EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir(tmp.path()).absolutePath());
        EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("Korvalo-")));
        // The copy holds the same calls as the source, so no other account may enter the folder or
        // read the file.
        EXPECT_EQ(mode(folder), 0700);
        EXPECT_EQ(mode(folder + QStringLiteral("/CallHistory.storedata")), 0600);
        EXPECT_EQ(countCalls(copy), 2);
        EXPECT_TRUE(copy.columns(QStringLiteral("ZCALLRECORD")).contains(QStringLiteral("ZADDRESS")));
        // An unknown table gives an empty list here and no error. missingColumns is the call that
        // reports it.
        EXPECT_TRUE(copy.columns(QStringLiteral("NO_SUCH_TABLE")).isEmpty());
        int calls = 0;
        // A statement that does not prepare reads nothing and is a failure of the read, naming the
        // file and what it lacks.
        EXPECT_EQ(copy.query("SELECT nonsense FROM nowhere", [&](SQLiteStatement&) { ++calls; }),
                  db + QStringLiteral(": no such table: nowhere"));
        EXPECT_EQ(copy.query("SELECT nonsense FROM ZCALLRECORD", [&](SQLiteStatement&) { ++calls; }),
                  db + QStringLiteral(": no such column: nonsense"));
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(copy.missingColumns(QStringLiteral("ZCALLRECORD"), {"ZADDRESS", "ZDATE"}), std::nullopt);
        EXPECT_EQ(copy.missingColumns(QStringLiteral("ZCALLRECORD"), {"ZADDRESS", "ZLOST"}),
                  db + QStringLiteral(": no such column: ZCALLRECORD.ZLOST"));
        // The table is checked even when no columns are asked for.
        EXPECT_EQ(copy.missingColumns(QStringLiteral("NO_SUCH_TABLE"), {}),
                  db + QStringLiteral(": no such table: NO_SUCH_TABLE"));
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(digest(db), before);
    EXPECT_EQ(digest(db + QStringLiteral("-wal")), walBefore);
    EXPECT_EQ(digest(db + QStringLiteral("-shm")), shmBefore);
}

TEST_F(CopyTest, CopiesJournalsBesideTheCopyWhenPresent)
{
    const QString db = scratch.path(QStringLiteral("plain.db"));
    Fixtures::run(QStringLiteral("callhistory.py"), {db, QStringLiteral("--count"), QStringLiteral("3")});
    {
        SQLiteCopy copy(db);
        EXPECT_EQ(countCalls(copy), 3);
        // A journal that doesn't exist is not an error, and no empty one is made in its place.
        EXPECT_FALSE(QFile::exists(copy.tmpDir() + QStringLiteral("/plain.db-wal")));
    }
    const QString wal = scratch.path(QStringLiteral("wal.db"));
    Fixtures::run(QStringLiteral("callhistory.py"),
                  {wal, QStringLiteral("--recipe-json"),
                   QStringLiteral(R"({"calls":[],"wal_calls":[{"address":"2","date":2}]})")});
    SQLiteCopy copy(wal);
    // SQLite looks for the log under the database's name with -wal added, so the copies must keep
    // matching names. The main file has no calls here: the 1 counted below can only come from the
    // log.
    EXPECT_EQ(mode(copy.tmpDir() + QStringLiteral("/wal.db-wal")), 0600);
    EXPECT_TRUE(QFile::exists(copy.tmpDir() + QStringLiteral("/wal.db-shm")));
    EXPECT_EQ(countCalls(copy), 1);
}

TEST_F(CopyTest, FailuresLeaveNoFolderAndTellPermissionFromDamage)
{
    Lang::set(false);
    const QString junk = scratch.path(QStringLiteral("AddressBook-v22.abcddb"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Readable, but without SQLite's header: the failure comes from the content, not from
        // access to the file.
        f.write(QByteArray(8192, 'x'));
    }
    try {
        SQLiteCopy copy(junk);
        FAIL() << "a file that is not a database opened";
    } catch (const SystemError& e) {
        EXPECT_EQ(e.domain, QStringLiteral("sqlite"));
        EXPECT_EQ(e.code, 1);
        // The whole path and SQLite's reason.
        EXPECT_EQ(e.description(),
                  QStringLiteral("Couldn't open the database: ") + junk + QStringLiteral(": file is not a database"));
        EXPECT_FALSE(e.isPermissionProblem());
    }
    try {
        SQLiteCopy copy(scratch.path(QStringLiteral("missing.db")));
        FAIL() << "a missing file was copied";
    } catch (const SystemError& e) {
        // A missing source is reported with the system's own error number, unlike the junk file
        // above, which carries SQLite's reason.
        EXPECT_EQ(e.osError, ENOENT);
        EXPECT_FALSE(e.isPermissionProblem());
    }
    // A destructor does not run for an object whose constructor threw, so the cleanup after a
    // failure can't rest on the destructor of SQLiteCopy itself.
    EXPECT_TRUE(korvaloFolders(tmp.path()).isEmpty());
}

// A named pipe in place of the database or of a journal would stall the copy for good, a link to
// /dev/zero would fill the disk: each is refused at once, and no folder is left behind.
TEST_F(CopyTest, PipesLinksAndDevicesAreRefused)
{
    using namespace std::chrono_literals;
    // 64 << 20 is 67108864, or 64 MiB. If the link to /dev/zero were followed after all, the copy
    // would stop there and not fill the disk.
    const Fixtures::FileSizeCap cap(64 << 20);
    const QString db = scratch.path("wal.db");
    Fixtures::run(QStringLiteral("callhistory.py"),
                  {db, QStringLiteral("--recipe-json"),
                   QStringLiteral(R"({"calls":[],"wal_calls":[{"address":"2","date":2}]})")});
    const QString pipe = Fixtures::makePipe(scratch.path("pipe.db"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), scratch.path("zero.db")));
    // This link leads to a good database and is refused all the same: what counts is the kind of
    // file at the path, not what it points to.
    ASSERT_TRUE(QFile::link(db, scratch.path("link.db")));
    std::vector<QString> refused{pipe, scratch.path("zero.db"), scratch.path("link.db"), QStringLiteral("/dev/zero")};
    for (const char* journal : {"-wal", "-shm"})
        refused.push_back(Fixtures::copyWithPipedJournal(db, journal));
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        const auto copy = [&] { EXPECT_THROW(SQLiteCopy copied(path), WrongFileKind); };
        // The time limit turns a stalled copy into a failed check, and opening the pipe ends lets
        // a copy that waits on them go on.
        EXPECT_TRUE(Fixtures::finishesWithin(10s, copy, [&] { Fixtures::openPipeEnds(path); }));
    }
    EXPECT_TRUE(korvaloFolders(tmp.path()).isEmpty());
}

// A step that fails half-way (a database damaged in the middle) is a failure of the read, with the
// database's path and SQLite's own reason, not the end of the rows.
TEST_F(CopyTest, AStepThatFailsIsAFailureOfTheRead)
{
    const QString db = scratch.path("damaged.db");
    // Enough calls to spread the table over many pages, so that there are sound rows to read
    // before the damaged part.
    Fixtures::run(QStringLiteral("callhistory.py"), {db, QStringLiteral("--count"), QStringLiteral("2500")});
    Fixtures::run(QStringLiteral("damage.py"), {db, QStringLiteral("ZCALLRECORD")});
    // Opening still succeeds, since the damage shows only when a step reaches it.
    SQLiteCopy copy(db);
    int rows = 0;
    const auto failure = copy.query("SELECT ZADDRESS FROM ZCALLRECORD", [&](SQLiteStatement&) { ++rows; });
    EXPECT_EQ(failure, db + QStringLiteral(": database disk image is malformed"));
    // Some rows were handed over before the failure, but not all 2500. A caller that collects rows
    // in the callback therefore holds only a part when query returns a reason.
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 2500);
}

TEST_F(CopyTest, RefusedSourceIsAPermissionProblem)
{
    if (Fixtures::runningAsRoot())
        GTEST_SKIP() << "root reads any file";
    const QString db = scratch.path(QStringLiteral("locked.db"));
    Fixtures::run(QStringLiteral("callhistory.py"), {db, QStringLiteral("--count"), QStringLiteral("1")});
    // No permission bits at all: even the owner is refused. Root is not, hence the skip above.
    ASSERT_TRUE(QFile(db).setPermissions(QFileDevice::Permissions()));
    try {
        SQLiteCopy copy(db);
        FAIL() << "an unreadable file was copied";
    } catch (const SystemError& e) {
        EXPECT_TRUE(e.isPermissionProblem());
    }
    EXPECT_TRUE(korvaloFolders(tmp.path()).isEmpty());
}

TEST_F(CopyTest, ColumnReadersByStorageClass)
{
    // No calls are needed, as the query below selects constants and reads no table.
    const QString db = scratch.path(QStringLiteral("c.db"));
    Fixtures::run(QStringLiteral("callhistory.py"), {db, QStringLiteral("--count"), QStringLiteral("0")});
    SQLiteCopy copy(db);
    std::vector<std::optional<QString>> texts;
    std::vector<std::optional<Date>> dates;
    const auto failure =
        copy.query("SELECT 123456789012, 12.0, 3.9, -2.5, 'ab', x'C3BC', x'FF', x'', NULL", [&](SQLiteStatement& s) {
            // Both readers run on each of the nine columns, so texts[i] and dates[i] belong to the
            // same value. The limit must match the number of values in the SELECT.
            for (int i = 0; i < 9; ++i) {
                texts.push_back(SQLiteCopy::text(s.get(), i));
                dates.push_back(SQLiteCopy::date(s.get(), i));
            }
        });
    EXPECT_EQ(failure, std::nullopt);
    // Reals are cut toward zero, not rounded: 3.9 gives "3" and -2.5 gives "-2", where rounding
    // down would give "-3". A blob is read as UTF-8, so C3 BC becomes "ü". FF alone is not valid
    // UTF-8 and gives nullopt, as do the empty blob and NULL.
    const std::vector<std::optional<QString>> expected{QStringLiteral("123456789012"),
                                                       QStringLiteral("12"),
                                                       QStringLiteral("3"),
                                                       QStringLiteral("-2"),
                                                       QStringLiteral("ab"),
                                                       QStringLiteral("ü"),
                                                       std::nullopt,
                                                       std::nullopt,
                                                       std::nullopt};
    EXPECT_EQ(texts, expected);
    // Stops before the indexing below if the query delivered no row.
    ASSERT_EQ(dates.size(), 9u);
    // The 3.9 that text() cuts to "3" keeps its fraction as a date.
    EXPECT_EQ(dates[2], 3.9);
    EXPECT_EQ(dates[8], std::nullopt);
}
