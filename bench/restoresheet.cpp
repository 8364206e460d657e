// The restore sheet handing over the missing cards of a backup of 10,000 cards with photos: the
// sheet writes them as a vCard file of their own (emptying its folder first and flushing file and
// folder to disk) and must keep the event loop answering within 50 ms meanwhile. The figure is the
// longest time one turn of the event loop took from the click until the sheet says the file was
// handed over, and its paint after that.
#include "screens/restoresheet.h"
#include "bench/common/cards.h"
#include "bench/common/measure.h"
#include "bench/common/quietmodel.h"
#include "bench/common/run.h"
#include "contacts/restore.h"
#include "core/dates.h"
#include "state/model.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

// 10,000 cards; a quick run takes 100.
int cardCount()
{
    return BenchRun::size(10000, 100);
}

struct Fixture {
    // The missing cards' folder in a runtime folder of the benchmark's own.
    QTemporaryDir runtime;
    bool relocated = qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // No one is in Contacts: every card of the backup is missing.
    Model model;
    VCard::Cards cards{BenchCards::withPhotos(cardCount())};

    Fixture() : model(services()) {}
    static Model::Services services() { return QuietModel::services(); }
    RestoreSheet::Services sheetServices() const
    {
        RestoreSheet::Services s;
        s.read = [read = cards](const QString&) { return read; };
        s.writeTemp = [](const QList<Contact>& missing, const QString& name) {
            return Restore::writeTemp(missing, name);
        };
        s.open = [](const QString&) { return true; };
        return s;
    }
};

Fixture& fixture()
{
    return BenchRun::shared<Fixture>();
}

void BM_RestoreMissing(benchmark::State& state)
{
    Fixture& f = fixture();
    const BackupFile file{QStringLiteral("/yedek/kisiler-10000.vcf"), Dates::now(), 0};
    for (auto _ : state) {
        auto sheet = std::make_unique<RestoreSheet>(f.model, file, f.sheetServices());
        sheet->show();
        Measure::longestTurn([&] { return sheet->phase().kind == RestoreSheet::Phase::Kind::ready; });
        if (sheet->phase().missing.size() != cardCount()) {
            state.SkipWithError("the cards were not all missing");
            return;
        }
        QElapsedTimer click;
        click.start();
        sheet->open(false);
        double longest = double(click.nsecsElapsed()) / 1e9;
        longest = std::max(
            longest, Measure::longestTurn([&] { return sheet->phase().kind != RestoreSheet::Phase::Kind::writing; }));
        if (sheet->phase().kind != RestoreSheet::Phase::Kind::opened) {
            state.SkipWithError("the missing cards were not written");
            return;
        }
        state.SetIterationTime(longest);
        state.counters["write_ms"] = double(click.nsecsElapsed()) / 1e6;
    }
    state.counters["cards"] = cardCount();
}

[[maybe_unused]] const bool registered = BenchRun::add({
    {"BM_RestoreMissing", BM_RestoreMissing, [](auto* b) { b->UseManualTime()->Unit(benchmark::kMillisecond); },
     [](auto* b) { b->Iterations(5); }},
});

} // namespace
