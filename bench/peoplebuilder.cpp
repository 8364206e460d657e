// The people builder on a heavy user's data: 20,000 contact entries, 300,000 calls and chat
// statistics for 5,000 keys, at a quarter, half and full size, so that the time per input row
// shows whether the build stays linear.
#include "engine/people/peoplebuilder.h"
#include "bench/common/run.h"

#include <QCoreApplication>
#include <QSet>

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kEntries = 20000;
constexpr int kCalls = 300000;
constexpr int kChatKeys = 5000;

// `percent` of a full size; a quick run takes a hundredth of that.
int share(int full, int percent)
{
    return full * percent / BenchRun::size(100, 10000);
}

struct Input {
    QList<PhoneEntry> contacts;
    QList<CallRecord> calls;
    QHash<QString, QString> resolved;
    ChatLoad whatsApp;
    ChatLoad messages;
    QSet<qint64> bulkHours;

    qint64 rows() const { return contacts.size() + calls.size() + whatsApp.stats.size() + messages.stats.size(); }
};

QString number(std::mt19937& rng, char first)
{
    std::uniform_int_distribution<int> digit(0, 9);
    QString key(10, QLatin1Char('0'));
    key[0] = QLatin1Char(first);
    for (int i = 1; i < 10; ++i)
        key[i] = QLatin1Char(char('0' + digit(rng)));
    return key;
}

// Everything scaled by `percent` of the full size, from a fixed seed.
Input generate(int percent)
{
    std::mt19937 rng(7);
    const int entries = share(kEntries, percent);
    const int calls = share(kCalls, percent);
    const int chatKeys = share(kChatKeys, percent);
    const Date start = 600000000;
    const Date end = 760000000;
    std::uniform_real_distribution<Date> when(start, end);
    std::uniform_int_distribution<int> pct(0, 99);

    Input in;
    in.contacts.reserve(entries);
    // About two entries per person; a tenth are e-mail addresses; a few cards have no name.
    int person = 0;
    while (in.contacts.size() < entries) {
        ++person;
        const QString name = pct(rng) < 3 ? PhoneEntry::unnamed() : QStringLiteral("Person %1").arg(person);
        const int count = 1 + pct(rng) % 3;
        for (int i = 0; i < count && in.contacts.size() < entries; ++i) {
            PhoneEntry e;
            const bool mail = pct(rng) < 10;
            e.number = mail ? QStringLiteral("p%1.%2@example.com").arg(person).arg(i) : number(rng, '5');
            e.key = mail ? QStringLiteral("mail:") + e.number : e.number;
            e.label = QStringLiteral("mobile");
            e.name = name;
            e.uid = QStringLiteral("card-%1").arg(person);
            if (pct(rng) < 80)
                e.created = when(rng);
            e.modified = e.created;
            if (e.created && pct(rng) < 20)
                in.bulkHours.insert(qint64(*e.created / 3600));
            in.contacts.append(std::move(e));
        }
    }

    // Calls to 30,000 parties per full size: most of them contacts, some under another spelling
    // that the load matched, the rest strangers.
    QStringList parties;
    const int partyCount = std::max(1, calls / 10);
    for (int i = 0; i < partyCount; ++i) {
        const int kind = pct(rng);
        const QString& contactKey = in.contacts[int(rng() % uint(in.contacts.size()))].key;
        if (kind < 60 && !contactKey.startsWith(QLatin1String("mail:"))) {
            parties.append(contactKey);
        } else if (kind < 70 && !contactKey.startsWith(QLatin1String("mail:"))) {
            const QString other = QStringLiteral("4") + contactKey.mid(1);
            in.resolved.insert(other, contactKey);
            parties.append(other);
        } else {
            parties.append(number(rng, '2'));
        }
    }
    in.calls.reserve(calls);
    for (int i = 0; i < calls; ++i) {
        CallRecord c;
        c.key = parties[int(rng() % uint(parties.size()))];
        c.raw = QStringLiteral("+90") + c.key;
        c.date = when(rng);
        c.duration = pct(rng) * 3;
        c.outgoing = pct(rng) < 50;
        c.answered = true;
        if (pct(rng) < 5)
            c.callName = QStringLiteral("Caller");
        in.calls.append(std::move(c));
    }

    // Chat keys: contacts' keys, the same numbers with a country prefix left on, and strangers.
    for (int i = 0; i < chatKeys; ++i) {
        ChatLoad& load = i % 5 < 3 ? in.whatsApp : in.messages;
        const QString& contactKey = in.contacts[int(rng() % uint(in.contacts.size()))].key;
        const int kind = pct(rng);
        const QString key = kind < 50   ? contactKey
                            : kind < 70 ? QStringLiteral("9") + contactKey.right(9)
                                        : number(rng, '3');
        ChannelStat s;
        s.first = when(rng);
        s.last = *s.first + 1000;
        s.lastOutgoing = kind % 2 == 0;
        s.count = 1 + kind;
        s.perYear[2023] = s.count;
        load.stats.insert(key, s);
        if (kind % 7 == 0)
            load.hints.insert(key, QStringLiteral("Chat name"));
    }
    in.whatsApp.status.id = QStringLiteral("whatsapp");
    in.messages.status.id = QStringLiteral("messages");
    return in;
}

void BM_PeopleBuild(benchmark::State& state)
{
    const Input in = generate(int(state.range(0)));
    PeopleBuilder::Surroundings around;
    around.whatsApp = [&] { return in.whatsApp; };
    around.messages = [&] { return in.messages; };
    const auto isBulk = [&](const std::optional<Date>& d) { return d && in.bulkHours.contains(qint64(*d / 3600)); };
    for (auto _ : state) {
        LoadResult result;
        result.callCount = in.calls.size();
        PeopleBuilder::build(result, in.contacts, in.calls, in.resolved, isBulk, nullptr, around);
        benchmark::DoNotOptimize(result.people.size());
    }
    state.SetItemsProcessed(state.iterations() * in.rows());
    state.counters["rows"] = double(in.rows());
    state.counters["ns_per_row"] = benchmark::Counter(double(in.rows()), benchmark::Counter::kIsIterationInvariantRate |
                                                                             benchmark::Counter::kInvert);
}

// The floor any builder pays: one hash-map touch per input row (each contact key, each call's
// resolved key with its count and latest date, each chat key), nothing else. The benchmark suite
// prints the build beside it.
void BM_HashPassBaseline(benchmark::State& state)
{
    const Input in = generate(int(state.range(0)));
    for (auto _ : state) {
        QHash<QString, qint64> people;
        people.reserve(in.contacts.size());
        for (const PhoneEntry& e : in.contacts)
            people.insert(e.key, 0);
        QHash<QString, std::pair<qint64, Date>> calls;
        for (const CallRecord& c : in.calls) {
            auto& slot = calls[in.resolved.value(c.key, c.key)];
            ++slot.first;
            slot.second = std::max(slot.second, c.date);
        }
        for (const ChatLoad* load : {&in.whatsApp, &in.messages})
            for (auto it = load->stats.cbegin(); it != load->stats.cend(); ++it)
                people[it.key()] += it.value().count;
        benchmark::DoNotOptimize(people.size() + calls.size());
    }
    state.counters["rows"] = double(in.rows());
    state.counters["ns_per_row"] = benchmark::Counter(double(in.rows()), benchmark::Counter::kIsIterationInvariantRate |
                                                                             benchmark::Counter::kInvert);
}

[[maybe_unused]] const bool registered = BenchRun::add({
    {"BM_PeopleBuild", BM_PeopleBuild, [](auto* b) { b->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond); }},
    {"BM_HashPassBaseline", BM_HashPassBaseline, [](auto* b) { b->Arg(100)->Unit(benchmark::kMillisecond); }},
});

} // namespace
