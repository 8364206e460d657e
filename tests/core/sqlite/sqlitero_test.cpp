#include "core/errors.h"
#include "core/io/foreignfile.h"
#include "core/lang.h"
#include "core/sqlite/sqlitero.h"
#include "tests/common/fixtures.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

int countCalls(const SQLiteRO& db)
{
    int n = -1;
    EXPECT_EQ(db.query("SELECT count(*) FROM ZCALLRECORD", [&](SQLiteStatement& s) { n = int(s.int64(0)); }),
              std::nullopt);
    return n;
}

} // namespace

TEST(SQLiteRO, ImmutableURIEncodesThePath)
{
    EXPECT_EQ(SQLiteRO::immutableURI(QStringLiteral("/a b/çağrı?x=1#%.db")),
              QByteArray("file:/a%20b/%C3%A7a%C4%9Fr%C4%B1%3Fx=1%23%25.db?immutable=1"));
}

TEST(SQLiteRO, FallsBackToAnImmutableOpenWhenTheOwnerHoldsALock)
{
    Fixtures::Scratch scratch;
    const QString path = scratch.path(QStringLiteral("Çağrı geçmişi ?#%/chat.db"));
    Fixtures::run(QStringLiteral("callhistory.py"), {path, QStringLiteral("--count"), QStringLiteral("4")});
    {
        SQLiteRO plain(path);
        EXPECT_EQ(countCalls(plain), 4);
        EXPECT_TRUE(plain.columns(QStringLiteral("ZCALLRECORD")).contains(QStringLiteral("ZDATE")));
    }
    // The owner keeps the file locked against every other reader.
    sqlite3* owner = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &owner), SQLITE_OK);
    SQLiteConnection ownerConnection(owner);
    ASSERT_EQ(ownerConnection.exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM ZCALLRECORD"),
              SQLITE_OK);
    SQLiteRO locked(path);
    EXPECT_EQ(countCalls(locked), 4); // the last committed state, not the owner's open transaction
}

// A call history whose last three calls are only in its write-ahead log, with no shared-memory
// file beside it: as a copy taken from under a running application, or a folder that was never
// opened by a reader who could write there.
static QString callsWithLog(const Fixtures::Scratch& scratch, const char* name)
{
    const QString path = scratch.path(name);
    Fixtures::run(QStringLiteral("callhistory.py"),
                  {path, QStringLiteral("--recipe-json"),
                   QStringLiteral(R"({"calls": [{"address": "1", "date": 1}, {"address": "2", "date": 2},
                                                {"address": "3", "date": 3}, {"address": "4", "date": 4}],
                                      "wal_calls": [{"address": "5", "date": 5}, {"address": "6", "date": 6},
                                                    {"address": "7", "date": 7}]})")});
    QFile::remove(path + QStringLiteral("-shm"));
    return path;
}

// The owner holds the file locked and its newest calls are in its log alone: the fallback reads
// them too, from a private copy of the file and its log, never the file without its log.
TEST(SQLiteRO, FallbackReadsTheLogWhenTheOwnerHoldsALock)
{
    Fixtures::Scratch scratch;
    const QString path = callsWithLog(scratch, "Çağrı geçmişi/chat.db");
    sqlite3* owner = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &owner), SQLITE_OK);
    SQLiteConnection ownerConnection(owner);
    ASSERT_EQ(ownerConnection.exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM ZCALLRECORD"),
              SQLITE_OK);
    const QString tmp = Fixtures::RelocatedHome::makeFolder(scratch.path("tmp"));
    const Fixtures::ScopedEnv tmpdir("TMPDIR", tmp);
    const auto copies = [&] { return QDir(tmp).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    {
        const SQLiteRO locked(path);
        EXPECT_EQ(countCalls(locked), 7); // the last committed state with its log, not the open transaction
        EXPECT_EQ(copies(), 1);
        // A second connection side by side reads the same copy, not a copy of its own.
        const SQLiteRO beside = locked.another();
        EXPECT_EQ(countCalls(beside), 7);
        EXPECT_EQ(copies(), 1);
    }
    EXPECT_EQ(copies(), 0);
}

// A folder the user cannot write, holding the database with its log and no shared-memory file:
// SQLite cannot make that file there and does not read the log otherwise. Its newest part is read
// from a copy, or, when the log cannot be read, the open fails naming it rather than passing the
// older part for the whole.
TEST(SQLiteRO, RefusedFolderStillReadsTheLog)
{
    if (Fixtures::runningAsRoot())
        GTEST_SKIP() << "root writes in every folder";
    Fixtures::Scratch scratch;
    const QString path = callsWithLog(scratch, "WhatsApp/ChatStorage.sqlite");
    const QByteArray folder = QFile::encodeName(scratch.path("WhatsApp"));
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    EXPECT_EQ(countCalls(SQLiteRO(path)), 7);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-shm")));

    const QString log = path + QStringLiteral("-wal");
    ASSERT_EQ(::chmod(QFile::encodeName(log).constData(), 0), 0);
    Lang::set(false);
    try {
        SQLiteRO db(path);
        ADD_FAILURE() << "opened without its log, " << countCalls(db) << " calls";
    } catch (const SystemError& e) {
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("Couldn't read ") + log +
                                               QStringLiteral(", which holds the newest part of the database: ")))
            << e.description().toStdString();
    }
    ::chmod(QFile::encodeName(log).constData(), 0644);
    ::chmod(folder.constData(), 0755);
}

TEST(SQLiteRO, ThrowsTheDatabaseMessageWhenNothingOpens)
{
    Fixtures::Scratch scratch;
    const QString junk = scratch.path(QStringLiteral("ChatStorage.sqlite"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    struct Case {
        QString path;
        QString message;
    };
    for (const Case& c :
         {Case{junk, QStringLiteral("file is not a database")},
          Case{scratch.path(QStringLiteral("missing.sqlite")), QStringLiteral("unable to open database file")}}) {
        try {
            SQLiteRO db(c.path);
            ADD_FAILURE() << "opened " << c.path.toStdString();
        } catch (const SystemError& e) {
            EXPECT_EQ(e.domain, QStringLiteral("sqlite"));
            EXPECT_EQ(e.code, 1);
            EXPECT_EQ(e.description(), c.message);
            EXPECT_FALSE(e.isPermissionProblem());
        }
    }
    EXPECT_FALSE(QFile::exists(scratch.path(QStringLiteral("missing.sqlite"))));
}

// SQLite opens a database and its journals itself, waiting on a named pipe and following links:
// neither may reach it.
TEST(SQLiteRO, PipesAndLinksAreRefusedBeforeSQLiteSeesThem)
{
    using namespace std::chrono_literals;
    Fixtures::Scratch scratch;
    const QString db = scratch.path(QStringLiteral("chat.db"));
    Fixtures::run(QStringLiteral("callhistory.py"), {db, QStringLiteral("--count"), QStringLiteral("2")});
    std::vector<QString> refused{Fixtures::makePipe(scratch.path(QStringLiteral("pipe.db")))};
    ASSERT_TRUE(QFile::link(db, scratch.path(QStringLiteral("link.db"))));
    refused.push_back(scratch.path(QStringLiteral("link.db")));
    for (const char* journal : {"-wal", "-shm", "-journal"})
        refused.push_back(Fixtures::copyWithPipedJournal(db, journal));
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        const auto open = [&] { EXPECT_THROW(SQLiteRO opened(path), WrongFileKind); };
        EXPECT_TRUE(Fixtures::finishesWithin(10s, open, [&] { Fixtures::openPipeEnds(path); }));
    }
    EXPECT_EQ(countCalls(SQLiteRO(db)), 2);
}

// Connections read side by side: SQLite keeps no process-wide count of its memory, whose lock every
// allocation of every connection would take.
TEST(SQLiteRO, ConnectionsShareNoMemoryCount)
{
    Fixtures::Scratch scratch;
    const QString path = scratch.path(QStringLiteral("CallHistory.storedata"));
    Fixtures::run(QStringLiteral("callhistory.py"), {path, QStringLiteral("--count"), QStringLiteral("50")});
    SQLiteRO db(path);
    EXPECT_EQ(countCalls(db), 50);
    sqlite3_int64 used = -1, highest = -1;
    ASSERT_EQ(sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &highest, 0), SQLITE_OK);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(highest, 0);
}
