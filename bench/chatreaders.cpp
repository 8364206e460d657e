// The chat readers on a heavy user's databases (1,000,000 messages per source by default), each
// timed beside the sqlite3 shell running the very statements the reader ran, on the same files.
// The statements are captured from the reader itself through a trace on every connection it opens,
// so the comparison cannot drift from the code. Counters: shell_ms (the shell's time per run) and
// ratio (reader time / shell time; the goal is at most 1.3).
//
// The databases are generated once with the fixture builders into $KORVALO_BENCH_DATA (default
// build/bench-data in the source tree) and reused by later runs.
#include "bench/common/run.h"
#include "bench/common/shellreplay.h"
#include "engine/sources/chatsources.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

QStringList messageCount(const benchmark::State& state)
{
    return {QStringLiteral("--count"), QString::number(state.range(0)), QStringLiteral("--seed"), QStringLiteral("7")};
}

// Times the read beside the shell and counts the messages it took in.
void compare(benchmark::State& state, const std::function<ChatLoad()>& read)
{
    qint64 messages = 0;
    ShellReplay::compareWithShell(state, [&] {
        const ChatLoad load = read();
        messages = load.diag.value(QStringLiteral("mesaj")).toLongLong();
    });
    state.counters["messages_counted"] = double(messages);
}

void WhatsAppReader(benchmark::State& state)
{
    const QString dir = BenchRun::dataDir() + QStringLiteral("/whatsapp-%1").arg(state.range(0));
    if (!ShellReplay::ensureBuilt(QStringLiteral("whatsapp.py"), dir + QStringLiteral("/ChatStorage.sqlite"), dir,
                                  messageCount(state))) {
        state.SkipWithError("could not generate the WhatsApp databases");
        return;
    }
    compare(state, [&] { return ChatSources::loadWhatsApp(dir); });
}

void MessagesReader(benchmark::State& state)
{
    const QString path = BenchRun::dataDir() + QStringLiteral("/messages-%1/chat.db").arg(state.range(0));
    if (!ShellReplay::ensureBuilt(QStringLiteral("messages.py"), path, path, messageCount(state))) {
        state.SkipWithError("could not generate the Messages database");
        return;
    }
    compare(state, [&] { return ChatSources::loadMessages(path); });
}

// 1,000,000 messages; a quick run takes 1,000.
void messages(benchmark::internal::Benchmark* b)
{
    b->Arg(BenchRun::size(1000000, 1000))->UseManualTime()->Unit(benchmark::kMillisecond);
}

void fiveTimes(benchmark::internal::Benchmark* b)
{
    b->Iterations(5);
}

[[maybe_unused]] const bool registered = BenchRun::add({
    {"WhatsAppReader", WhatsAppReader, messages, fiveTimes},
    {"MessagesReader", MessagesReader, messages, fiveTimes},
});

} // namespace
