#pragma once

#include "core/json/jsonscanner.h"

#include <algorithm>
#include <memory>
#include <string_view>

// A scanner that streams `text` through a window of `chunk` bytes, reading `step` bytes at a time,
// so that the window code runs over text whose every byte is known. `text` must outlive it.
inline JSONScanner piecewiseScanner(std::string_view text, std::size_t chunk, std::size_t step)
{
    auto at = std::make_shared<std::size_t>(0);
    return JSONScanner(
        [text, at, step](char* to, std::size_t max) {
            const std::size_t n = std::min({max, step, text.size() - *at});
            std::copy_n(text.data() + *at, n, to);
            *at += n;
            return n;
        },
        chunk);
}
