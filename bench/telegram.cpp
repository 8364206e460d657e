// Reading a large Telegram export: the import's walk over the file beside simdjson parsing the
// same file in the same run. The export is generated once into $KORVALO_BENCH_DATA (default
// build/bench-data) at $KORVALO_BENCH_TELEGRAM_MB MiB (default 300; 1 in a quick run).
#include "bench/common/measure.h"
#include "bench/common/run.h"
#include "engine/load/loader.h"
#include "engine/sources/telegramexport.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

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
        const QString mb = env("KORVALO_BENCH_TELEGRAM_MB", BenchRun::size(QStringLiteral("300"), QStringLiteral("1")));
        const QString dir = BenchRun::dataDir() + QStringLiteral("/telegram-%1mb-seed1").arg(mb);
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

struct Best {
    double seconds = 1e99;
    void take(std::chrono::steady_clock::duration d)
    {
        seconds = std::min(seconds, std::chrono::duration<double>(d).count());
    }
};
Best parseBest, importBest, simdjsonBest, scanInMemoryBest, simdjsonInMemoryBest;
double importPeakMB = 0;

void report(benchmark::State& state, const Best& best)
{
    const double mb = double(QFileInfo(exportPath()).size()) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * QFileInfo(exportPath()).size());
    state.counters["file_MB"] = mb;
    state.counters["best_MB/s"] = mb / best.seconds;
}

// What the import does with the file: read it, walk it and match the chats (no Contacts entries).
void BM_TelegramParse(benchmark::State& state)
{
    const QString path = exportPath();
    // The peak is the walk's own, whatever ran before it in this process; none is reported where
    // it cannot be told apart.
    const bool alone = Measure::resetPeak();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto parsed = TelegramExport::parse(path, {});
        parseBest.take(std::chrono::steady_clock::now() - start);
        benchmark::DoNotOptimize(parsed);
    }
    if (alone)
        state.counters["peak_MB"] = Measure::peakMB();
    report(state, parseBest);
}

// The whole import: read the file, walk it, match the chats and replace the statistics in an
// archive of its own (with an empty Contacts folder, so no address book is read).
void BM_TelegramImport(benchmark::State& state)
{
    const QString path = exportPath();
    QTemporaryDir dir;
    qputenv("KORVALO_ARCHIVE", QFile::encodeName(dir.filePath(QStringLiteral("arsiv.sqlite"))));
    qputenv("KORVALO_ABDIR", QFile::encodeName(dir.filePath(QStringLiteral("AddressBook"))));
    const bool alone = Measure::resetPeak();
    const double before = Measure::peakMB();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ChatImportSummary summary = Loader::importTelegram(path);
        importBest.take(std::chrono::steady_clock::now() - start);
        benchmark::DoNotOptimize(summary);
    }
    if (alone) {
        importPeakMB = Measure::peakMB();
        state.counters["peak_MB"] = importPeakMB;
        state.counters["peak_before_MB"] = before;
    }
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
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        JSONScanner text(std::string_view(bytes.constData(), size_t(bytes.size())));
        auto parsed = TelegramExport::parse(text, {});
        scanInMemoryBest.take(std::chrono::steady_clock::now() - start);
        benchmark::DoNotOptimize(parsed);
    }
    report(state, scanInMemoryBest);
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
    simdjson::dom::element warm;
    if (parser.parse(json).get(warm) != simdjson::SUCCESS) {
        state.SkipWithError("simdjson could not parse the file");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        simdjson::dom::element doc;
        if (parser.parse(json).get(doc) != simdjson::SUCCESS) {
            state.SkipWithError("simdjson could not parse the file");
            return;
        }
        simdjsonInMemoryBest.take(std::chrono::steady_clock::now() - start);
        benchmark::DoNotOptimize(doc);
    }
    report(state, simdjsonInMemoryBest);
}

// simdjson's DOM parser on the same file, reading included, at its best: the file is read into a
// buffer and parsed by a parser that are both allocated (and touched) once, outside the timing.
void BM_SimdjsonParse(benchmark::State& state)
{
    const QString path = exportPath();
    const std::size_t size = std::size_t(QFileInfo(path).size());
    std::vector<char> buffer(size + simdjson::SIMDJSON_PADDING);
    simdjson::dom::parser parser;
    auto readAndParse = [&]() -> bool {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.read(buffer.data(), qint64(size)) != qint64(size))
            return false;
        simdjson::dom::element doc;
        if (parser.parse(reinterpret_cast<const std::uint8_t*>(buffer.data()), size, false).get(doc) !=
            simdjson::SUCCESS)
            return false;
        benchmark::DoNotOptimize(doc);
        return true;
    };
    if (!readAndParse()) {
        state.SkipWithError("simdjson could not read or parse the file");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!readAndParse()) {
            state.SkipWithError("simdjson could not read or parse the file");
            return;
        }
        simdjsonBest.take(std::chrono::steady_clock::now() - start);
    }
    report(state, simdjsonBest);
}

// The figures side by side, after the benchmarks.
void summary()
{
    const double mb = double(QFileInfo(exportPath()).size()) / 1e6;
    auto line = [mb](const char* what, const Best& ours, const Best& simdjson) {
        if (ours.seconds < 1e98 && simdjson.seconds < 1e98)
            std::printf("%s: telegram %.0f MB/s, simdjson %.0f MB/s, ratio %.2f\n", what, mb / ours.seconds,
                        mb / simdjson.seconds, simdjson.seconds / ours.seconds);
    };
    line("from the file (read + parse)", parseBest, simdjsonBest);
    line("in memory (parse only)", scanInMemoryBest, simdjsonInMemoryBest);
    if (importBest.seconds < 1e98)
        std::printf(
            "whole import, archive write included: %.0f MB/s; file %.0f MB, peak memory of the import %.0f MB\n",
            mb / importBest.seconds, mb, importPeakMB);
}

[[maybe_unused]] const bool registered = BenchRun::add({
    {"BM_TelegramImport", BM_TelegramImport, BenchRun::realMilliseconds, BenchRun::threeSeconds},
    {"BM_TelegramParse", BM_TelegramParse, BenchRun::realMilliseconds, BenchRun::threeSeconds},
    {"BM_SimdjsonParse", BM_SimdjsonParse, BenchRun::realMilliseconds, BenchRun::threeSeconds},
    {"BM_TelegramScanInMemory", BM_TelegramScanInMemory, BenchRun::realMilliseconds, BenchRun::threeSeconds},
    {"BM_SimdjsonParseInMemory", BM_SimdjsonParseInMemory, BenchRun::realMilliseconds, BenchRun::threeSeconds},
});
[[maybe_unused]] const bool summarised = (BenchRun::afterwards(summary), true);

} // namespace
