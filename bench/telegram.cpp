// Reading a large Telegram export: the import's walk over the file beside simdjson parsing the
// same file in the same run. The export is generated once into $KORVALO_BENCH_DATA (default
// build/bench-data) at $KORVALO_BENCH_TELEGRAM_MB MiB (default 300).
#include "engine/telegramexport.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

QString env(const char* name, const QString& fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

// The export's path, written by the fixture builder when missing.
const QString& exportPath()
{
    static const QString path = [] {
        const QString mb = env("KORVALO_BENCH_TELEGRAM_MB", QStringLiteral("300"));
        const QString dir = env("KORVALO_BENCH_DATA", QStringLiteral(KORVALO_SOURCE_DIR "/build/bench-data")) +
                            QStringLiteral("/telegram-%1mb-seed1").arg(mb);
        const QString file = dir + QStringLiteral("/result.json");
        if (!QFileInfo::exists(file)) {
            std::fprintf(stderr, "writing a %s MiB export to %s\n", qPrintable(mb), qPrintable(dir));
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(KORVALO_SOURCE_DIR "/tests/fixtures/telegram_export.py"), dir,
                     QStringLiteral("--size-mb"), mb, QStringLiteral("--seed"), QStringLiteral("1")});
            if (!p.waitForFinished(-1) || p.exitCode() != 0) {
                std::fprintf(stderr, "the export could not be written\n");
                std::exit(1);
            }
        }
        return file;
    }();
    return path;
}

double peakMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

struct Best {
    double seconds = 1e99;
    void take(std::chrono::steady_clock::duration d)
    {
        seconds = std::min(seconds, std::chrono::duration<double>(d).count());
    }
};
Best importBest, simdjsonBest;
double importPeakMB = 0;

void report(benchmark::State& state, const Best& best)
{
    const double mb = double(QFileInfo(exportPath()).size()) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * QFileInfo(exportPath()).size());
    state.counters["file_MB"] = mb;
    state.counters["best_MB/s"] = mb / best.seconds;
}

// What the import does before it writes to the archive: read the file, walk it, match the chats.
void BM_TelegramParse(benchmark::State& state)
{
    const QString path = exportPath();
    const double before = peakMB();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto parsed = TelegramExport::parse(path, {});
        importBest.take(std::chrono::steady_clock::now() - start);
        benchmark::DoNotOptimize(parsed);
    }
    importPeakMB = peakMB();
    state.counters["peak_MB"] = importPeakMB;
    state.counters["peak_before_MB"] = before;
    report(state, importBest);
}

// The walk alone, on the export already in memory.
void BM_TelegramScanInMemory(benchmark::State& state)
{
    QFile file(exportPath());
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the export could not be read");
        return;
    }
    const QByteArray bytes = file.readAll();
    Best best;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        JSONScanner text(std::string_view(bytes.constData(), size_t(bytes.size())));
        auto parsed = TelegramExport::parse(text, {});
        best.take(std::chrono::steady_clock::now() - start);
        benchmark::DoNotOptimize(parsed);
    }
    report(state, best);
}

// simdjson's DOM parser on the export already in memory, its parser reused.
void BM_SimdjsonParseInMemory(benchmark::State& state)
{
    simdjson::padded_string json;
    if (simdjson::padded_string::load(exportPath().toStdString()).get(json) != simdjson::SUCCESS) {
        state.SkipWithError("simdjson could not load the file");
        return;
    }
    simdjson::dom::parser parser;
    if (parser.allocate(json.size()) != simdjson::SUCCESS) {
        state.SkipWithError("simdjson could not allocate");
        return;
    }
    Best best;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        simdjson::dom::element doc;
        if (parser.parse(json).get(doc) != simdjson::SUCCESS) {
            state.SkipWithError("simdjson could not parse the file");
            return;
        }
        best.take(std::chrono::steady_clock::now() - start);
        benchmark::DoNotOptimize(doc);
    }
    report(state, best);
}

// simdjson's DOM parser on the same file, loading included.
void BM_SimdjsonParse(benchmark::State& state)
{
    const std::string path = exportPath().toStdString();
    simdjson::dom::parser parser;
    if (parser.allocate(size_t(QFileInfo(exportPath()).size())) != simdjson::SUCCESS) {
        state.SkipWithError("simdjson could not allocate");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        simdjson::padded_string json;
        if (simdjson::padded_string::load(path).get(json) != simdjson::SUCCESS) {
            state.SkipWithError("simdjson could not load the file");
            return;
        }
        simdjson::dom::element doc;
        if (parser.parse(json).get(doc) != simdjson::SUCCESS) {
            state.SkipWithError("simdjson could not parse the file");
            return;
        }
        simdjsonBest.take(std::chrono::steady_clock::now() - start);
        benchmark::DoNotOptimize(doc);
    }
    report(state, simdjsonBest);
}

// Registered in this order so that the import's peak memory is measured before simdjson's.
BENCHMARK(BM_TelegramParse)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_SimdjsonParse)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_TelegramScanInMemory)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_SimdjsonParseInMemory)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    exportPath();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (importBest.seconds < 1e98 && simdjsonBest.seconds < 1e98) {
        const double mb = double(QFileInfo(exportPath()).size()) / 1e6;
        std::printf("telegram import %.0f MB/s, simdjson %.0f MB/s: %.2f of simdjson; file %.0f MB, import peak %.0f MB\n",
                    mb / importBest.seconds, mb / simdjsonBest.seconds, simdjsonBest.seconds / importBest.seconds, mb,
                    importPeakMB);
    }
    return 0;
}
