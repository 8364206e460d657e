#pragma once

// What several benchmarks share: the process's peak memory and photo bytes that do not compress.
#include <QByteArray>

#include <sys/resource.h>

#include <cstdint>

namespace Measure {

// The peak resident memory of the process so far, in MiB.
inline double peakMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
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
