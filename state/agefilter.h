#pragma once

#include <QString>

#include <array>

// The age-of-last-contact choice of the people list. The code names and compares the enumerators;
// the raw value is the Turkish title, shown in both languages. The choice is the people screen's
// state only and is never stored.
struct AgeFilter {
    enum Value { any, m6, y1, y2, never };

    constexpr AgeFilter(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    static const std::array<AgeFilter, 5> allCases;

    QString rawValue() const;
    QString title() const;

    Value value;
};
