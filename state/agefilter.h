#pragma once

#include <QString>

#include <array>
#include <optional>

// The age-of-last-contact choice of the people list. Its raw value (and id) is its Turkish title in
// both languages.
struct AgeFilter {
    enum Value { any, m6, y1, y2, never };

    constexpr AgeFilter(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    static const std::array<AgeFilter, 5> allCases;
    // Exactly one of the raw values; any other text is no filter.
    static std::optional<AgeFilter> fromRaw(const QString& raw);

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString title() const;

    Value value;
};
