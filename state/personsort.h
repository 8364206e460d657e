#pragma once

#include <QString>

#include <array>
#include <optional>

// The sort orders of the people list. Its raw value (and id) is its Turkish title in both
// languages; how each order sorts belongs to the people list.
struct PersonSort {
    enum Value { last, oldest, name, createdNew, created, total };

    constexpr PersonSort(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    static const std::array<PersonSort, 6> allCases;
    // Exactly one of the raw values; any other text is no order.
    static std::optional<PersonSort> fromRaw(const QString& raw);

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString title() const;
    // True for the two orders by date added.
    bool byAdded() const { return value == createdNew || value == created; }

    Value value;
};
