#pragma once

// What every fuzz target of this folder shares: the interface language fixed once, an exact copy
// of the input (so that a read past its end is caught), and the abort that reports a broken check.
#include "core/lang.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace Fuzzing {

inline void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// The input in a heap block of exactly its size; sets the interface language on the first call.
inline std::unique_ptr<char[]> exactCopy(const std::uint8_t* data, std::size_t size)
{
    static const bool once = [] {
        Lang::set(false);
        return true;
    }();
    (void)once;
    std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    std::copy_n(reinterpret_cast<const char*>(data), size, copy.get());
    return copy;
}

} // namespace Fuzzing
