#pragma once

#include <QString>

#include <array>
#include <optional>

// The sort orders of the people list; how each order sorts belongs to the people list. The code
// names and compares the enumerators; the raw value, the Turkish title in both languages, is only
// the stored form (rawValue, fromRaw).
struct PersonSort {
    enum Value { last, oldest, name, createdNew, created, total };

    constexpr PersonSort(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    static const std::array<PersonSort, 6> allCases;
    // Exactly one of the raw values; any other text is no order.
    static std::optional<PersonSort> fromRaw(const QString& raw);

    QString rawValue() const;
    QString title() const;
    // True for the two orders by date added.
    bool byAdded() const { return value == createdNew || value == created; }

    Value value;
};
