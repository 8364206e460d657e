#pragma once

#include <QString>

#include <array>

// The sort orders of the people list; how each order sorts belongs to the people list. The code
// names and compares the enumerators; the raw value is the Turkish title, shown in both languages.
// The order is the people screen's state only and is never stored.
struct PersonSort {
    enum Value { last, oldest, name, createdNew, created, total };

    constexpr PersonSort(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    static const std::array<PersonSort, 6> allCases;

    QString rawValue() const;
    QString title() const;
    // True for the two orders by date added.
    bool byAdded() const { return value == createdNew || value == created; }

    Value value;
};
