// The duplicate grouping over the cards of a 50,000-card address book: it runs on the main thread
// each time the user hides or shows a group, so it must stay well under 50 ms. The cards are
// realistic: Turkish names with their capitals, one to three numbers written in the usual forms,
// some e-mail addresses, and about one card in ten sharing a name or a number with another.
#include "contacts/duplicates.h"
#include "bench/common/run.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

QList<DupCard> addressBook(int count)
{
    static const char* given[] = {"Ali",   "Ayşe", "Mehmet", "Fatma", "İsmail", "Zeynep", "Can",  "Elif",
                                  "Burak", "Ece",  "Oğuz",   "Şule",  "Işık",   "Deniz",  "Emre", "Selin"};
    static const char* family[] = {"Yılmaz", "Kaya",  "Demir", "Şahin", "Çelik", "Yıldız", "Aydın", "Öztürk",
                                   "Arslan", "Doğan", "Kılıç", "Aslan", "Çetin", "Kara",   "Koç",   "Kurt"};
    std::mt19937 random(17);
    QList<DupCard> cards;
    cards.reserve(count);
    for (int i = 0; i < count; ++i) {
        DupCard c;
        c.id = QStringLiteral("%1-4A1B-4C2D-8E3F-%2")
                   .arg(random(), 8, 16, QLatin1Char('0'))
                   .arg(i, 12, 10, QLatin1Char('0'));
        const bool twin = i > 0 && random() % 10 == 0;
        const DupCard* earlier = twin ? &cards[qsizetype(random() % uint(i))] : nullptr;
        if (earlier && random() % 2 == 0) {
            c.name = earlier->name.toUpper();
        } else if (random() % 25 != 0) {
            c.name = QString::fromUtf8(given[random() % 16]) + u' ' + QString::fromUtf8(family[random() % 16]) + u' ' +
                     QString::number(i);
        }
        const int numbers = 1 + int(random() % 3);
        for (int n = 0; n < numbers; ++n) {
            const uint digits = 5000000u + random() % 4000000u;
            c.numbers.append(n % 2 == 0 ? QStringLiteral("+90 5%1").arg(digits)
                                        : QStringLiteral("0 (5%1)").arg(digits));
        }
        if (earlier && !earlier->numbers.isEmpty())
            c.numbers.append(earlier->numbers.first());
        if (random() % 3 == 0)
            c.emails.append(QStringLiteral("kisi%1@example.com").arg(i));
        c.account = QStringLiteral("iCloud");
        cards.append(std::move(c));
    }
    return cards;
}

void BM_DuplicateGroups(benchmark::State& state)
{
    const QList<DupCard> cards = addressBook(int(state.range(0)));
    const QSet<QString> hidden;
    qsizetype groups = 0;
    for (auto _ : state) {
        const QList<DuplicateGroup> result = Duplicates::groups(cards, hidden);
        groups = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["groups"] = double(groups);
    state.counters["goal_ms"] = 50;
}

[[maybe_unused]] const bool registered = BenchRun::add({
    {"BM_DuplicateGroups", BM_DuplicateGroups,
     [](auto* b) { b->Arg(BenchRun::size(50000, 500))->Unit(benchmark::kMillisecond); }},
});

} // namespace
