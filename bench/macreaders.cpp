// The Mac readers on a heavy user's data: hundreds of thousands of calls and tens of thousands of
// contact entries, each beside a bare SQLite scan of the same rows (the floor the reader stands on).
#include "engine/sources/macreaders.h"
#include "bench/common/run.h"
#include "core/sqlite/sqlite.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// 300,000 calls and 30,000 cards; a quick run takes a hundredth.
int callCount()
{
    return BenchRun::size(300000, 3000);
}
int cardCount()
{
    return BenchRun::size(30000, 300);
}

void build(const char* script, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(KORVALO_SOURCE_DIR "/tests/fixtures/") + QLatin1String(script)} + args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        fprintf(stderr, "fixture builder failed: %s\n%s\n", script, p.readAllStandardError().constData());
        std::exit(1);
    }
}

// The call history and the address book, written once into a folder removed when main ends.
struct Data {
    QTemporaryDir dir;
    QString calls() const { return dir.path() + QStringLiteral("/CallHistory.storedata"); }
    QString contacts() const { return dir.path() + QStringLiteral("/AddressBook"); }

    Data()
    {
        build("callhistory.py", {calls(), QStringLiteral("--count"), QString::number(callCount())});
        build("addressbook.py", {contacts(), QStringLiteral("--count"), QString::number(cardCount()),
                                 QStringLiteral("--sources"), QStringLiteral("2")});
        qputenv("KORVALO_ABDIR", QFile::encodeName(contacts()));
    }
};

const Data& data()
{
    return BenchRun::shared<Data>();
}

// Reads every column the reader reads, without keys, names or records.
void scan(const QString& path, const char* sql)
{
    sqlite3* handle = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
    SQLiteConnection db(handle);
    qint64 sum = 0;
    db.query(sql, [&](SQLiteStatement& s) {
        for (int i = 0; i < 7; ++i)
            sum += s.type(i) == SQLITE_TEXT ? s.string(i).size() : s.int64(i);
    });
    benchmark::DoNotOptimize(sum);
}

void BM_LoadCalls(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state) {
        LoadResult result;
        benchmark::DoNotOptimize(Loader::loadCalls(result, d.calls()));
    }
    state.SetItemsProcessed(state.iterations() * callCount());
}

void BM_CallsBareScan(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state)
        scan(d.calls(), "SELECT ZADDRESS, ZDATE, ZDURATION, ZORIGINATED, ZANSWERED, ZCALLTYPE, ZNAME FROM ZCALLRECORD");
    state.SetItemsProcessed(state.iterations() * callCount());
}

void BM_LoadContacts(benchmark::State& state)
{
    data();
    for (auto _ : state) {
        LoadResult result;
        benchmark::DoNotOptimize(Loader::loadContacts(result));
    }
}

[[maybe_unused]] const bool registered = BenchRun::add({
    {"BM_LoadCalls", BM_LoadCalls, [](auto* b) { b->Unit(benchmark::kMillisecond); }},
    {"BM_CallsBareScan", BM_CallsBareScan, [](auto* b) { b->Unit(benchmark::kMillisecond); }},
    {"BM_LoadContacts", BM_LoadContacts, [](auto* b) { b->Unit(benchmark::kMillisecond); }},
});

} // namespace
