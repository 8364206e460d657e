// The duplicates screen with 1,000 groups (999 pairs and one name on 64 cards): opening it, hiding
// a group and a load publishing its result (which scans again) must each keep the event loop
// answering within 50 ms. Each figure is the longest time one turn of the event loop took while
// the screen took the change in, up to its first paint after it.
#include "screens/duplicatesscreen.h"
#include "bench/common/measure.h"
#include "bench/common/quietmodel.h"
#include "bench/common/run.h"
#include "contacts/contactcleaner.h"
#include "contacts/contactsaccess.h"
#include "contacts/duplicates.h"
#include "core/dates.h"
#include "screens/duplicaterows.h"
#include "state/model.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

QList<DupCard> cards(bool withLastPair)
{
    QList<DupCard> out;
    const auto add = [&](const QString& name, int n) {
        DupCard c;
        c.id = QStringLiteral("%1-%2").arg(name).arg(n);
        c.name = name;
        c.numbers = {QStringLiteral("0532 %1").arg(out.size(), 7, 10, QLatin1Char('0')),
                     QStringLiteral("0212 %1").arg(out.size(), 7, 10, QLatin1Char('0'))};
        c.emails = {QStringLiteral("kisi%1@example.com").arg(out.size())};
        c.account = QStringLiteral("iCloud");
        out.append(c);
    };
    for (int g = 0; g < (withLastPair ? 999 : 998); ++g)
        for (int n = 0; n < 2; ++n)
            add(QStringLiteral("Kişi %1").arg(g, 4, 10, QLatin1Char('0')), n);
    for (int n = 0; n < 64; ++n)
        add(QStringLiteral("Çok Kartlı"), n);
    return out;
}

struct Fixture {
    // The hidden groups are written to an archive of the benchmark's own, set before the model
    // reads where it is.
    QTemporaryDir home;
    bool archive = qputenv("KORVALO_ARCHIVE", home.filePath(QStringLiteral("arsiv.sqlite")).toUtf8());
    std::shared_ptr<bool> lastPair = std::make_shared<bool>(true);
    Model model;

    Fixture() : model(services())
    {
        model.scanDuplicates();
        while (model.dupState().kind != Model::DupState::Kind::ready)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    Model::Services services() const
    {
        Model::Services s = QuietModel::services();
        s.scanCards = [lastPair = lastPair] { return cards(*lastPair); };
        return s;
    }
};

Fixture& fixture()
{
    return BenchRun::shared<Fixture>();
}

// The screen shown at a window's size, and its first paint done.
std::unique_ptr<DuplicatesScreen> shown(Model& model)
{
    // The store's real access answer, as the application hands it to the screen; no merge is opened.
    const DuplicatesScreen::Services services{[] { return ContactsAccess::access(); },
                                              [] { return ContactsAccess::requestAccess(); },
                                              [](Model&, const DuplicateGroup&, QWidget*, std::function<void()>) {}};
    auto view = std::make_unique<DuplicatesScreen>(model, services);
    view->resize(1000, 760);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

void BM_DuplicatesOpen(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const auto view = shown(f.model);
        double longest = double(t.nsecsElapsed()) / 1e9;
        // The rest of the rows are laid out in the turns that follow.
        t.start();
        longest = std::max(longest, Measure::longestTurn([&] { return t.elapsed() > 300; }));
        state.SetIterationTime(longest);
        state.counters["rows"] = view->rows()->rowCount();
    }
}

void BM_DuplicatesHide(benchmark::State& state)
{
    Fixture& f = fixture();
    const auto screen = shown(f.model);
    const DuplicatesScreen& view = *screen;
    const QString id = f.model.dupGroups().first().id;
    for (auto _ : state) {
        const int before = view.rows()->rowCount();
        f.model.setDuplicateIgnored(id, true);
        const double hide = Measure::longestTurn([&] { return view.rows()->rowCount() == before - 1; });
        f.model.resetIgnoredDuplicates();
        const double back = Measure::longestTurn([&] { return view.rows()->rowCount() == before; });
        state.SetIterationTime(std::max(hide, back));
    }
}

void BM_DuplicatesLoad(benchmark::State& state)
{
    Fixture& f = fixture();
    const auto screen = shown(f.model);
    const DuplicatesScreen& view = *screen;
    for (auto _ : state) {
        // Each load's scan finds the last pair, or no longer finds it.
        *f.lastPair = !*f.lastPair;
        const int expected = *f.lastPair ? 1000 : 999;
        f.model.reload();
        state.SetIterationTime(
            Measure::longestTurn([&] { return !f.model.loading() && view.rows()->rowCount() == expected; }));
    }
}

[[maybe_unused]] const bool registered = BenchRun::add({
    {"BM_DuplicatesOpen", BM_DuplicatesOpen, [](auto* b) { b->UseManualTime()->Unit(benchmark::kMillisecond); }},
    {"BM_DuplicatesHide", BM_DuplicatesHide, [](auto* b) { b->UseManualTime()->Unit(benchmark::kMillisecond); }},
    {"BM_DuplicatesLoad", BM_DuplicatesLoad, [](auto* b) { b->UseManualTime()->Unit(benchmark::kMillisecond); }},
});

} // namespace
