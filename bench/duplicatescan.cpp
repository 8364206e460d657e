// The duplicate scan of a 50,000-card address book in three account files, timed beside the
// sqlite3 shell running the very statements the scan ran on the same files (captured from the scan
// itself). Counters: shell_ms and ratio (scan / shell; the goal is at most 1.5).
//
// The store is generated once with the address-book builder into $KORVALO_BENCH_DATA and reused.
#include "bench/common/run.h"
#include "bench/common/shellreplay.h"
#include "contacts/duplicates.h"

#include <benchmark/benchmark.h>

#include <QFile>

namespace {

void BM_DuplicateScan(benchmark::State& state)
{
    const QString dir = BenchRun::dataDir() + QStringLiteral("/addressbook-%1").arg(state.range(0));
    if (!ShellReplay::ensureBuilt(QStringLiteral("addressbook.py"), dir + QStringLiteral("/Sources"), dir,
                                  {QStringLiteral("--count"), QString::number(state.range(0)), QStringLiteral("--seed"),
                                   QStringLiteral("7"), QStringLiteral("--sources"), QStringLiteral("3")})) {
        state.SkipWithError("could not generate the address book");
        return;
    }
    qputenv("KORVALO_ABDIR", QFile::encodeName(dir));
    qsizetype cards = 0;
    ShellReplay::compareWithShell(state, [&] { cards = Duplicates::scan().size(); });
    state.counters["cards"] = double(cards);
}

[[maybe_unused]] const bool registered = BenchRun::add({
    {"BM_DuplicateScan", BM_DuplicateScan,
     [](auto* b) { b->Arg(BenchRun::size(50000, 300))->UseManualTime()->Unit(benchmark::kMillisecond); },
     [](auto* b) { b->Iterations(5); }},
});

} // namespace
