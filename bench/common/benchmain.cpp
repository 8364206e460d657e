// The entry point of the benchmark programs: Google Benchmark's usual main (BenchRun::main) inside
// a QCoreApplication, which QProcess and Qt's file classes want, with the application's memory
// settings and an owner of the background work that outlives every benchmark's objects. Built a
// second time with KORVALO_BENCH_WIDGETS for the programs that show widgets: a QApplication then,
// offscreen unless a platform is named, in the application's style and in Turkish.
#include "bench/common/run.h"
#include "core/memory.h"
#include "core/workers.h"

#ifdef KORVALO_BENCH_WIDGETS
#include "core/lang.h"

#include <QApplication>
#else
#include <QCoreApplication>
#endif

int main(int argc, char** argv)
{
    Memory::keepLargeBlocks(); // as the application does
#ifdef KORVALO_BENCH_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    Lang::set(true);
#else
    QCoreApplication app(argc, argv);
#endif
    Workers workers; // every pool ends before the application object, and after the benchmarks' models
    return workers.end(BenchRun::main(argc, argv));
}
