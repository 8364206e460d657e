// The archive's bulk paths: storing a load's calls and reading every stored call back. Each is
// measured beside the same work done directly on the SQLite C API, the floor the store should
// stay close to.
#include "bench/common/run.h"
#include "engine/archive/archivestore.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// The records depend on n alone, so the store and its SQLite reference work on identical data in
// every run.
QList<CallRecord> makeCalls(int n)
{
    QList<CallRecord> calls;
    calls.reserve(n);
    for (int i = 0; i < n; ++i) {
        CallRecord c;
        // Numbers repeat after 20,000 calls: i = 20001 gives 5300000001, the same as i = 1. With
        // 200,000 calls each number has ten.
        c.key = QString::number(5300000000LL + (i % 20000));
        c.raw = QStringLiteral("+90 ") + c.key;
        // Dates rise by 37.3 seconds, so no two records share one even where the number repeats.
        c.date = 600000000.0 + i * 37.3;
        c.duration = i % 600;
        c.outgoing = i % 2;
        c.answered = i % 3 != 0;
        calls.append(c);
    }
    return calls;
}

void ArchiveAddCalls(benchmark::State& state)
{
    const QList<CallRecord> calls = makeCalls(int(state.range(0)));
    for (auto _ : state) {
        // Every iteration gets a new folder and database, so the calls go into an empty archive;
        // creating it is kept out of the timing.
        state.PauseTiming();
        QTemporaryDir dir;
        ArchiveStore store(dir.filePath(QStringLiteral("arsiv.sqlite")));
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.add(calls, QStringLiteral("mac")));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Reference: the same rows through one prepared statement in one transaction.
void SQLiteInsertCalls(benchmark::State& state)
{
    const QList<CallRecord> calls = makeCalls(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        {
            // Opening the store prepares the database that the insert below expects to hold a
            // calls table. The inner scope ends the store before the plain connection opens the
            // same file.
            ArchiveStore schema(dir.filePath(QStringLiteral("arsiv.sqlite")));
        }
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(dir.filePath(QStringLiteral("arsiv.sqlite"))).constData(), &db);
        state.ResumeTiming();
        // One transaction for all rows; otherwise SQLite would commit after every insert and the
        // commits would dominate the time.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO calls VALUES(?,?,?,?,?,?,?,?,?)", -1, &s, nullptr);
        for (const CallRecord& c : calls) {
            // SQLITE_STATIC makes SQLite use these buffers without copying them, so they must live
            // until the row has been stepped. Passing a temporary toUtf8() result to the bind
            // would leave a dangling pointer.
            const QByteArray key = c.key.toUtf8(), raw = c.raw.toUtf8();
            sqlite3_bind_text(s, 1, key.constData(), int(key.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 2, raw.constData(), int(raw.size()), SQLITE_STATIC);
            sqlite3_bind_double(s, 3, c.date);
            sqlite3_bind_double(s, 4, c.duration);
            sqlite3_bind_int(s, 5, c.outgoing);
            sqlite3_bind_int(s, 6, c.answered);
            sqlite3_bind_int(s, 7, c.facetime);
            sqlite3_bind_text(s, 8, "mac", 3, SQLITE_STATIC);
            sqlite3_bind_double(s, 9, 0);
            sqlite3_step(s);
            // Readies the statement for the next row. Reset keeps the old bindings, but all nine
            // are bound again each time.
            sqlite3_reset(s);
        }
        // The statement has to be finalized before the close below, since sqlite3_close() refuses
        // a connection that still has one.
        sqlite3_finalize(s);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// dir must stay declared before path, because members are initialised in that order and path is
// built from dir. The folder is deleted with this object, so it should outlive any connection to
// the file.
struct FilledArchive {
    QTemporaryDir dir;
    QString path;
    explicit FilledArchive(int n) : path(dir.filePath(QStringLiteral("arsiv.sqlite")))
    {
        // The temporary store is gone at the end of this statement, before a benchmark opens the
        // file for reading.
        ArchiveStore(path).add(makeCalls(n), QStringLiteral("mac"));
    }
};

void ArchiveAllCalls(benchmark::State& state)
{
    FilledArchive archive(int(state.range(0)));
    // Opened once before the loop, so the timing covers the reading alone. Being declared after
    // archive, it is destroyed first, while the folder still exists.
    ArchiveStore store(archive.path);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.allCalls());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Reference: stepping the same query and touching every column, without building records.
void SQLiteSelectCalls(benchmark::State& state)
{
    FilledArchive archive(int(state.range(0)));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(archive.path).constData(), &db);
    for (auto _ : state) {
        // Prepared again in each iteration, so the reference's time includes compiling the query.
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT key, raw, date, duration, outgoing, answered, facetime FROM calls", -1, &s,
                           nullptr);
        // The sum is handed to DoNotOptimize below, which keeps the compiler from dropping the
        // numeric column reads.
        double sum = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(s, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(s, 1));
            sum += sqlite3_column_double(s, 2) + sqlite3_column_double(s, 3) + sqlite3_column_int(s, 4) +
                   sqlite3_column_int(s, 5) + sqlite3_column_int(s, 6);
        }
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 200,000 calls; a quick run takes 1,000.
void calls(benchmark::internal::Benchmark* b)
{
    // All four benchmarks share this size, so each store figure can be compared directly with its
    // reference.
    b->Arg(BenchRun::size(200000, 1000))->Unit(benchmark::kMillisecond);
}

// The variable exists for its initialiser, which registers the benchmarks; its value isn't read
// here.
[[maybe_unused]] const bool registered = BenchRun::add({
    {"ArchiveAddCalls", ArchiveAddCalls, calls},
    {"SQLiteInsertCalls", SQLiteInsertCalls, calls},
    {"ArchiveAllCalls", ArchiveAllCalls, calls},
    {"SQLiteSelectCalls", SQLiteSelectCalls, calls},
});

} // namespace
