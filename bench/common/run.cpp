/*
 * Collects benchmarks in a table before main starts, then registers and runs them once the command
 * line has settled which kind of run this is. The setup functions are called after that point, so
 * the sizes they ask for match the run. Afterwards the reports are called, the shared objects end,
 * and the throwaway home is removed last. The lists, the quick flag and the home are process-wide
 * and have no lock.
 */
#include "bench/common/run.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <vector>

namespace BenchRun {

namespace {

// A function-local static is built on first use, so add can fill it from another source file's
// initialiser, whatever order those initialisers run in.
std::vector<Benchmark>& table()
{
    static std::vector<Benchmark> all;
    return all;
}

std::vector<std::function<void()>>& endings()
{
    static std::vector<std::function<void()>> all;
    return all;
}

std::vector<std::function<void()>>& reports()
{
    static std::vector<std::function<void()>> all;
    return all;
}

// Stays false until main has read the arguments, so a size() call made in a namespace-scope
// initialiser would get the full size.
bool quickRun = false;
std::unique_ptr<QTemporaryDir> throwaway;

// The console's report, counting the benchmarks that reported an error.
class Counted : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            failed += run.error_occurred ? 1 : 0;
        ConsoleReporter::ReportRuns(runs);
    }
    int failed = 0;
};

// A quick run keeps to a throwaway home: its inputs, settings and runtime folder, none of the
// developer's overrides.
bool isolate()
{
    throwaway = std::make_unique<QTemporaryDir>();
    if (!throwaway->isValid())
        return false;
    const QString home = throwaway->path();
    for (const char* sub : {"data", "config", "share", "cache", "runtime"})
        QDir(home).mkpath(QString::fromLatin1(sub));
    // Owner-only access is what the XDG rules ask of a runtime folder.
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The names come from a copy of the environment, so removing variables inside the loop does
    // not disturb the iteration.
    const auto env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (name.startsWith(QLatin1String("KORVALO_")))
            qunsetenv(name.toLocal8Bit().constData());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home + QStringLiteral("/runtime")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home + QStringLiteral("/config"));
    return true;
}

} // namespace

bool add(std::initializer_list<Benchmark> benchmarks)
{
    table().insert(table().end(), benchmarks.begin(), benchmarks.end());
    return true;
}

bool quick()
{
    return quickRun;
}

QString dataDir()
{
    // Needs the folder isolate() made, so in a quick run this must not be called before it or
    // after main has reset it.
    if (quickRun)
        return throwaway->path() + QStringLiteral("/data");
    const QByteArray env = qgetenv("KORVALO_BENCH_DATA");
    return env.isEmpty() ? QStringLiteral(KORVALO_SOURCE_DIR "/build/bench-data") : QString::fromLocal8Bit(env);
}

void keep(std::function<void()> end)
{
    endings().push_back(std::move(end));
}

void afterwards(std::function<void()> report)
{
    reports().push_back(std::move(report));
}

int main(int argc, char** argv)
{
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        // The other arguments move down over the gap, keeping their order: program, --quick, --x
        // becomes program, --x. Left in, --quick would be reported as unrecognized below.
        if (i > 0 && std::strcmp(argv[i], "--quick") == 0)
            quickRun = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (quickRun && !isolate()) {
        std::fprintf(stderr, "%s: no throwaway folder for a quick run\n", argv[0]);
        return 1;
    }
    for (const Benchmark& b : table()) {
        benchmark::internal::Benchmark* registered = benchmark::RegisterBenchmark(b.name, b.run);
        if (b.setup)
            b.setup(registered);
        // Replaces the timing function instead of adding to it, since Google Benchmark does not
        // accept a minimum time together with a fixed iteration count.
        if (quickRun)
            registered->Iterations(1);
        else if (b.timing)
            b.timing(registered);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int status = 0;
    if (quickRun) {
        Counted counted;
        const size_t ran = benchmark::RunSpecifiedBenchmarks(&counted);
        // A filter that matches nothing leaves ran at 0, which also counts as failure.
        if (ran == 0 || counted.failed > 0) {
            std::fprintf(stderr, "%s: %d of %zu benchmarks failed\n", argv[0], counted.failed, ran);
            status = 1;
        }
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    for (const auto& report : reports())
        report();
    // Newest first: an object that fetched another shared one while being constructed was
    // registered after it, so it ends while that one still exists.
    for (auto end = endings().rbegin(); end != endings().rend(); ++end)
        (*end)();
    endings().clear();
    throwaway.reset();
    return status;
}

} // namespace BenchRun
