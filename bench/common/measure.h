#pragma once

// What several benchmarks share: the process's peak memory and photo bytes that do not compress.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace Measure {

// Turns the event loop until `done`, and answers the longest single turn in seconds.
template <class Done> double longestTurn(Done done)
{
    double longest = 0;
    QElapsedTimer turn;
    while (!done()) {
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        longest = std::max(longest, double(turn.nsecsElapsed()) / 1e9);
    }
    // The paint that follows the change.
    turn.start();
    QCoreApplication::processEvents();
    return std::max(longest, double(turn.nsecsElapsed()) / 1e9);
}

// The peak resident memory of this process so far, or since the last resetPeak(), in MiB. Read
// from /proc: getrusage's figure also holds the peak of the process that started this one when that
// one used vfork and exec, as Python's subprocess does, so a benchmark run from scripts/bench
// reported the script's own peak.
inline double peakMB()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    std::fclose(status);
    return double(kib) / 1024.0;
}

// Starts the peak over from the memory resident now, so that the work after it is measured alone,
// whatever ran before it in the process. Returns false where the system cannot.
inline bool resetPeak()
{
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "we");
    if (!refs)
        return false;
    const bool done = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && done;
}

// A contact photo of `size` bytes that does not compress: a JPEG's start and end markers around
// noise drawn from `seed`.
inline QByteArray photo(std::uint64_t seed, qsizetype size = 8 * 1024)
{
    QByteArray bytes(size, Qt::Uninitialized);
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& b : bytes) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = char(x);
    }
    bytes[0] = char(0xff);
    bytes[1] = char(0xd8);
    bytes[size - 2] = char(0xff);
    bytes[size - 1] = char(0xd9);
    return bytes;
}

} // namespace Measure
