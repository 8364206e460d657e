// The entry point of the benchmark programs that have no main of their own: Google Benchmark's
// usual main inside a QCoreApplication, which QProcess and Qt's file classes want, with the
// application's memory settings.
#include "core/memory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    Memory::keepLargeBlocks(); // as the application does
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
