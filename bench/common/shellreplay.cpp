/*
 * Records the SQL a reader runs, turns it into a script for the sqlite3 shell, and times the two
 * in turn. The recording happens in one untimed call of the reader; the timed calls come after the
 * hook is removed. Generated inputs are built under a temporary name and renamed when complete.
 * The recording goes through one global pointer, so only one capture can be active at a time.
 */
#include "bench/common/shellreplay.h"

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>
#include <cstdlib>

namespace ShellReplay {

namespace {

// Every statement the reader runs, with the database it runs on, in order.
struct Statement {
    QString file;
    QByteArray sql;
};
// Set only while captureScript runs the reader; the trace callback has no context argument of its
// own and finds the list here.
QList<Statement>* captured = nullptr;

int onStatement(unsigned type, void*, void* p, void*)
{
    // The null check covers a connection that stays open after the capture: its trace remains
    // installed, but there is no list left to append to.
    if (type == SQLITE_TRACE_STMT && captured) {
        auto* stmt = static_cast<sqlite3_stmt*>(p);
        const char* file = sqlite3_db_filename(sqlite3_db_handle(stmt), "main");
        captured->append({QString::fromUtf8(file ? file : ""), QByteArray(sqlite3_sql(stmt))});
    }
    return 0;
}

// SQLite calls this for each connection as it opens. Any result other than SQLITE_OK would make
// that open fail.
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
        // A new .open is written only when the file changes, so statements on A, A, B, A give
        // three of them and keep their original order.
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
    // Started before the process, so the shell's time includes its launch and its reading of the
    // script.
    timer.start();
    // The null init file keeps a user's own sqliterc settings out of the measurement.
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-init"), QProcess::nullDevice()});
    p.waitForFinished(-1);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
    return seconds;
}

} // namespace

bool ensureBuilt(const QString& builder, const QString& target, const QString& output, const QStringList& args)
{
    if (QFileInfo::exists(target))
        return true;
    const QString partial = output + QStringLiteral(".partial");
    // An earlier interrupted build may have left a folder or a single file, depending on the
    // builder, so both forms are removed.
    QDir(partial).removeRecursively();
    QFile::remove(partial);
    QDir().mkpath(QFileInfo(output).absolutePath());
    std::fprintf(stderr, "generating %s...\n", qPrintable(output));
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(KORVALO_SOURCE_DIR "/tests/fixtures/") + builder, partial} + args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    // The partial sits beside the output, so this is a rename within one folder. It does not
    // replace an existing output: one that lacks its target makes this return false.
    return QFile::rename(partial, output);
}

void compareWithShell(benchmark::State& state, const std::function<void()>& read)
{
    QTemporaryFile script;
    if (!script.open()) {
        state.SkipWithError("no temporary file");
        return;
    }
    script.write(captureScript(read));
    // The shell opens the script by name, so buffered bytes must reach the file first.
    script.flush();
    shellSeconds(script.fileName()); // warm the file cache for both sides

    double ours = 0;
    double shell = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        read();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        ours += seconds;
        // Running the shell inside the same loop exposes both sides to similar machine load; only
        // the reader's time is given to the benchmark.
        shell += shellSeconds(script.fileName());
    }
    // With 5 iterations, 2.5 s of shell time gives 500 ms; 3 s for the reader then gives a ratio
    // of 1.2.
    state.counters["shell_ms"] = shell / double(state.iterations()) * 1000.0;
    state.counters["ratio"] = ours / shell;
}

} // namespace ShellReplay
