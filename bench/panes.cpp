// The sidebar after a list action, on 50,000 people shaped like the large demo data set: the
// change applied to the published result and its people index, then the count of every pane and
// the years of the date-added filter, as the model works them out on the main thread. Beside it:
// one plain pass over the same people, the floor of anything that looks at each of them.
#include "bench/common/run.h"
#include "core/prefs.h"
#include "engine/records/protection.h"
#include "state/publishedresult.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// 50,000 people, 100 of whom one bulk action marks; a quick run takes a hundredth.
int people()
{
    return BenchRun::size(50000, 500);
}
int changed()
{
    return BenchRun::size(100, 1);
}
constexpr double kDay = 86400.0;

struct Data {
    PublishedResult published;
    QList<Person> people;
    QSet<QString> ids;  // the people one action marks
    QSet<QString> keys; // their protection keys
    Date now = 0;
};

ChannelStat stat(std::mt19937& rng, Date now)
{
    std::uniform_real_distribution<double> ago(0, 4 * 365 * kDay);
    std::geometric_distribution<int> count(0.05);
    ChannelStat s;
    const Date last = now - ago(rng);
    s.last = last;
    s.first = last - ago(rng);
    s.lastOutgoing = rng() % 2 == 0;
    s.count = 1 + count(rng);
    const int year = Dates::localYear(last);
    s.perYear[year] = s.count / 2 + 1;
    s.perYear[year - 1] = s.count - s.perYear[year];
    return s;
}

// Three in five are Contacts cards (one or two numbers, an e-mail address for some, a creation
// date for most, a fifth of those from one bulk sync), the rest numbers the records show; channels
// in the demo's shares; one in a hundred on the cleanup list, one in a hundred protected.
Data generate()
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pct(0, 99);
    Data d;
    d.now = Dates::fromDateTime(QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC));
    LoadResult r;
    r.people.reserve(people());
    for (int i = 0; i < people(); ++i) {
        Person p;
        const QString digits = QStringLiteral("5%1").arg(300000000 + i * 7, 9, 10, QLatin1Char('0'));
        p.numbers.append(PersonNumber{QStringLiteral("0") + digits, QStringLiteral("mobile"), std::nullopt, false});
        if (pct(rng) < 60) {
            p.inContacts = true;
            p.name = QStringLiteral("Kişi %1 Yılmaz").arg(i);
            p.id = QStringLiteral("ad:") + p.name.toLower();
            p.contactUID = QStringLiteral("uid-%1").arg(i);
            p.cardUIDs = {p.contactUID};
            if (pct(rng) < 20)
                p.numbers.append(
                    PersonNumber{QStringLiteral("05%1").arg(400000000 + i, 9, 10, QLatin1Char('0')), {}, {}, false});
            if (pct(rng) < 25)
                p.emails.append(QStringLiteral("kisi%1@example.com").arg(i));
            if (pct(rng) >= 5) {
                p.createdBulk = pct(rng) < 20;
                p.created = p.createdBulk ? Date(573920400)
                                          : d.now - std::uniform_real_distribution<double>(kDay, 11 * 365 * kDay)(rng);
            }
            for (const auto& [channel, chance] : {std::pair{Channel::call, 75}, std::pair{Channel::whatsapp, 60},
                                                  std::pair{Channel::message, 35}, std::pair{Channel::telegram, 20}})
                if (pct(rng) < chance)
                    p.stats[channel] = stat(rng, d.now);
            if (pct(rng) < 1)
                r.protectedKeys.unite(Protection::keys(p));
        } else {
            p.id = QStringLiteral("no:") + digits;
            p.stats[pct(rng) < 70 ? Channel::call : Channel::whatsapp] = stat(rng, d.now);
        }
        if (pct(rng) < 1)
            r.cleanup.insert(p.id);
        r.people.append(p);
    }
    r.protectedIDs = Protection::ids(r.people, r.protectedKeys);
    r.cleanup.subtract(r.protectedIDs);
    for (int i = 0; d.ids.size() < changed(); i += 97)
        if (r.people[i].inContacts)
            d.ids.insert(r.people[i].id);
    d.people = r.people;
    PeopleIndex index(r.people, r.cleanup, r.protectedIDs, d.now);
    d.published = PublishedResult(std::move(r), std::move(index));
    d.keys = d.published.protectionKeys(d.ids);
    return d;
}

Data& data()
{
    static Data d = generate();
    return d;
}

// What the sidebar asks after every change: each pane's count (as Model::count does, the candidate
// age read each time) and the years of the date-added filter.
qsizetype countEverything(const Data& d)
{
    qsizetype sum = 0;
    for (Pane p : Pane::allCases)
        sum += d.published.counts(d.now, Prefs::read(Prefs::candidateYears))[size_t(p.value)];
    return sum + d.published.index().addedYears().size();
}

void BM_PaneCountsAfterCleanupChange(benchmark::State& state)
{
    Data& d = data();
    bool on = true;
    for (auto _ : state) {
        if (on)
            d.published.addCleanup(d.ids);
        else
            d.published.removeCleanup(d.ids);
        on = !on;
        benchmark::DoNotOptimize(countEverything(d));
    }
    state.counters["people"] = people();
}

void BM_PaneCountsAfterProtection(benchmark::State& state)
{
    Data& d = data();
    bool on = true;
    for (auto _ : state) {
        d.published.setProtected(d.keys, on);
        on = !on;
        benchmark::DoNotOptimize(countEverything(d));
    }
}

// The reference: one pass over the same people that reads one field of each.
void BM_PlainPassBaseline(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state) {
        qsizetype n = 0;
        for (const Person& p : d.people)
            n += p.inContacts ? 1 : 0;
        benchmark::DoNotOptimize(n);
    }
}

// Not in the table: what each load adds on its worker to build the index.
void BM_IndexBuild(benchmark::State& state)
{
    const Data& d = data();
    const LoadResult& r = d.published.result();
    for (auto _ : state)
        benchmark::DoNotOptimize(PeopleIndex(r.people, r.cleanup, r.protectedIDs, d.now).size());
}

[[maybe_unused]] const bool registered = BenchRun::add({
    {"BM_PaneCountsAfterCleanupChange", BM_PaneCountsAfterCleanupChange,
     [](auto* b) { b->Unit(benchmark::kMillisecond); }},
    {"BM_PaneCountsAfterProtection", BM_PaneCountsAfterProtection, [](auto* b) { b->Unit(benchmark::kMillisecond); }},
    {"BM_PlainPassBaseline", BM_PlainPassBaseline, [](auto* b) { b->Unit(benchmark::kMillisecond); }},
    {"BM_IndexBuild", BM_IndexBuild, [](auto* b) { b->Unit(benchmark::kMillisecond); }},
});

} // namespace
