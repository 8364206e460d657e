// The chat readers on a heavy user's databases (1,000,000 messages per source by default), each
// timed beside the sqlite3 shell running the very statements the reader ran, on the same files.
// The statements are captured from the reader itself through a trace on every connection it opens,
// so the comparison cannot drift from the code. Counters: shell_ms (the shell's time per run) and
// ratio (reader time / shell time; the goal is at most 1.3).
//
// The databases are generated once with the fixture builders into $KORVALO_BENCH_DATA (default
// build/bench-data in the source tree) and reused by later runs.
#include "engine/sources/chatsources.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

QString dataDir()
{
    const QByteArray env = qgetenv("KORVALO_BENCH_DATA");
    return env.isEmpty() ? QStringLiteral(KORVALO_SOURCE_DIR "/build/bench-data") : QString::fromLocal8Bit(env);
}

// Runs a fixture builder into `target` unless it is already there; builds beside it first so that
// an interrupted run never leaves a half-written database to be reused.
bool ensureBuilt(const QString& builder, const QString& target, const QString& output, qint64 messages)
{
    if (QFileInfo::exists(target))
        return true;
    const QString partial = output + QStringLiteral(".partial");
    QDir(partial).removeRecursively();
    QFile::remove(partial);
    QDir().mkpath(QFileInfo(output).absolutePath());
    std::fprintf(stderr, "generating %s (%lld messages)...\n", qPrintable(output), static_cast<long long>(messages));
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(KORVALO_SOURCE_DIR "/tests/fixtures/") + builder, partial, QStringLiteral("--count"),
             QString::number(messages), QStringLiteral("--seed"), QStringLiteral("7")});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    return QFile::rename(partial, output);
}

// Every statement the reader runs, with the database it runs on, in order.
struct Statement {
    QString file;
    QByteArray sql;
};
QList<Statement>* captured = nullptr;

int onStatement(unsigned type, void*, void* p, void*)
{
    if (type == SQLITE_TRACE_STMT && captured) {
        auto* stmt = static_cast<sqlite3_stmt*>(p);
        const char* file = sqlite3_db_filename(sqlite3_db_handle(stmt), "main");
        captured->append({QString::fromUtf8(file ? file : ""), QByteArray(sqlite3_sql(stmt))});
    }
    return 0;
}

int traceConnection(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, onStatement, nullptr);
    return SQLITE_OK;
}

// A shell script that opens each database read only and runs the captured statements on it.
QByteArray captureScript(const std::function<void()>& read)
{
    QList<Statement> statements;
    captured = &statements;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceConnection));
    read();
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(traceConnection));
    captured = nullptr;

    QByteArray script;
    QString open;
    for (const Statement& s : statements) {
        if (s.file != open) {
            open = s.file;
            script += ".open --readonly '" + open.toUtf8() + "'\n";
        }
        script += s.sql + ";\n";
    }
    return script;
}

// Seconds the sqlite3 shell takes to run a script, its output thrown away.
double shellSeconds(const QString& scriptPath)
{
    QProcess p;
    p.setStandardInputFile(scriptPath);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-init"), QProcess::nullDevice()});
    p.waitForFinished(-1);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
    return seconds;
}

void compareWithShell(benchmark::State& state, const std::function<ChatLoad()>& read)
{
    QTemporaryFile script;
    if (!script.open()) {
        state.SkipWithError("no temporary file");
        return;
    }
    script.write(captureScript([&] { benchmark::DoNotOptimize(read()); }));
    script.flush();
    shellSeconds(script.fileName());  // warm the file cache for both sides

    double readerTotal = 0;
    double shellTotal = 0;
    qint64 messages = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const ChatLoad load = read();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        messages = load.diag.value(QStringLiteral("mesaj")).toLongLong();
        state.SetIterationTime(seconds);
        readerTotal += seconds;
        shellTotal += shellSeconds(script.fileName());
    }
    const double runs = double(state.iterations());
    state.counters["shell_ms"] = shellTotal / runs * 1000.0;
    state.counters["ratio"] = readerTotal / shellTotal;
    state.counters["messages_counted"] = double(messages);
}

void WhatsAppReader(benchmark::State& state)
{
    const QString dir = dataDir() + QStringLiteral("/whatsapp-%1").arg(state.range(0));
    if (!ensureBuilt(QStringLiteral("whatsapp.py"), dir + QStringLiteral("/ChatStorage.sqlite"), dir, state.range(0))) {
        state.SkipWithError("could not generate the WhatsApp databases");
        return;
    }
    compareWithShell(state, [&] { return ChatSources::loadWhatsApp(dir); });
}

void MessagesReader(benchmark::State& state)
{
    const QString path = dataDir() + QStringLiteral("/messages-%1/chat.db").arg(state.range(0));
    if (!ensureBuilt(QStringLiteral("messages.py"), path, path, state.range(0))) {
        state.SkipWithError("could not generate the Messages database");
        return;
    }
    compareWithShell(state, [&] { return ChatSources::loadMessages(path); });
}

}  // namespace

BENCHMARK(WhatsAppReader)->Arg(1000000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(MessagesReader)->Arg(1000000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
