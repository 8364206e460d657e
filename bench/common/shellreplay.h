#pragma once

// What the benchmarks that compare a reader with the sqlite3 shell share: the generated inputs kept
// between runs, and the shell replaying the very statements the reader ran, captured from the
// reader itself through a trace on every connection it opens, so the comparison cannot drift from
// the code.

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <functional>

namespace ShellReplay {

// Runs the fixture builder tests/fixtures/<builder> with `output` (written beside it first, so that
// an interrupted run never leaves a half-written input to be reused) and `args`, unless `target`
// is already there. False when the builder fails.
bool ensureBuilt(const QString& builder, const QString& target, const QString& output, const QStringList& args);

// Times `read` beside the shell running the statements `read` ran (each database opened read
// only), warming the file cache for both first; sets the counters shell_ms (the shell's time per
// run) and ratio (ours / the shell's). The benchmark must use manual time.
void compareWithShell(benchmark::State& state, const std::function<void()>& read);

} // namespace ShellReplay
