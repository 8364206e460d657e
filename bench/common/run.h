#pragma once

// How a benchmark program runs: in full, as scripts/bench runs it, or quick (`--quick`): every
// benchmark once, on small inputs made afresh in a throwaway folder, which the test suite runs to
// show that each still works and that its program ends cleanly. A program hands its benchmarks
// over in a table (add), so that main registers them once it knows which run it is; the inputs'
// sizes are read through size() for the same reason.
#include <benchmark/benchmark.h>

#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>

namespace BenchRun {

using Setup = void (*)(benchmark::internal::Benchmark*);

struct Benchmark {
    const char* name;
    void (*run)(benchmark::State&);
    Setup setup = nullptr;  // its arguments and units
    Setup timing = nullptr; // how long a full run measures it (MinTime, Iterations); a quick run takes one
};

// Hands a program's benchmarks over; called from a namespace-scope initialiser.
bool add(std::initializer_list<Benchmark> benchmarks);

// The setting of the benchmarks that time a whole pass over a file in milliseconds of real time,
// and their full run's timing: three seconds of such passes.
inline void realMilliseconds(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
inline void threeSeconds(benchmark::internal::Benchmark* b)
{
    b->MinTime(3);
}

bool quick();

// `full` in a full run, `small` in a quick one.
template <class T> T size(T full, T small)
{
    return quick() ? small : full;
}

// Where generated inputs are kept between runs: $KORVALO_BENCH_DATA, else build/bench-data in the
// source tree; in a quick run a folder of the process's own, removed when it ends.
QString dataDir();

// The object of type T that benchmarks share (a window's model, generated people), made on first
// use and ended by main after the benchmarks, before the owner of the background work, whose queues
// a model's end still uses.
void keep(std::function<void()> end);
template <class T> T& shared()
{
    static T* const made = [] {
        auto* t = new T;
        keep([t] { delete t; });
        return t;
    }();
    return *made;
}

// Called once the benchmarks have run, before the shared objects end (a program's own summary).
void afterwards(std::function<void()> report);

// Main's part: takes --quick off the command line, registers the benchmarks and runs them, then
// ends the shared objects. Returns the exit status: 1 for an option no one knows, or in a quick run
// when a benchmark reported an error or none ran.
int main(int argc, char** argv);

} // namespace BenchRun
