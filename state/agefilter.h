#pragma once

#include <QString>

#include <array>
#include <optional>

// The age-of-last-contact choice of the people list. The code names and compares the enumerators;
// the raw value, the Turkish title in both languages, is only the stored form (rawValue, fromRaw).
struct AgeFilter {
    enum Value { any, m6, y1, y2, never };

    constexpr AgeFilter(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    static const std::array<AgeFilter, 5> allCases;
    // Exactly one of the raw values; any other text is no filter.
    static std::optional<AgeFilter> fromRaw(const QString& raw);

    QString rawValue() const;
    QString title() const;

    Value value;
};
