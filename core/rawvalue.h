#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>

// The case of a text-valued enumeration whose raw value equals `raw` exactly and wholly, or none.
template <typename E, std::size_t N> std::optional<E> fromRawValue(const std::array<E, N>& cases, const QString& raw)
{
    for (E e : cases)
        if (e.rawValue() == raw)
            return e;
    return std::nullopt;
}
