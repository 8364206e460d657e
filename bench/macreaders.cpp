// The Mac readers on a heavy user's data: hundreds of thousands of calls and tens of thousands of
// contact entries, each beside a bare SQLite scan of the same rows (the floor the reader stands on).
#include "engine/sources/macreaders.h"
#include "core/sqlite/sqlite.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int kCalls = 300000;
constexpr int kCards = 30000;

struct Data {
    QTemporaryDir dir;
    QString calls() const { return dir.path() + QStringLiteral("/CallHistory.storedata"); }
    QString contacts() const { return dir.path() + QStringLiteral("/AddressBook"); }
};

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

const Data& data()
{
    static const Data* d = [] {
        auto* made = new Data;
        build("callhistory.py", {made->calls(), QStringLiteral("--count"), QString::number(kCalls)});
        build("addressbook.py", {made->contacts(), QStringLiteral("--count"), QString::number(kCards),
                                 QStringLiteral("--sources"), QStringLiteral("2")});
        qputenv("KORVALO_ABDIR", QFile::encodeName(made->contacts()));
        return made;
    }();
    return *d;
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
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_LoadCalls)->Unit(benchmark::kMillisecond);

void BM_CallsBareScan(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state)
        scan(d.calls(), "SELECT ZADDRESS, ZDATE, ZDURATION, ZORIGINATED, ZANSWERED, ZCALLTYPE, ZNAME FROM ZCALLRECORD");
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_CallsBareScan)->Unit(benchmark::kMillisecond);

void BM_LoadContacts(benchmark::State& state)
{
    data();
    for (auto _ : state) {
        LoadResult result;
        benchmark::DoNotOptimize(Loader::loadContacts(result));
    }
}
BENCHMARK(BM_LoadContacts)->Unit(benchmark::kMillisecond);

} // namespace
