#pragma once

#include "engine/records/symbol.h"

#include <QString>

#include <array>
#include <optional>

// The panes of the sidebar, in their fixed order. Most show a subset of the people of the last
// load (Model::people); the others show a screen of their own.
struct Pane {
    enum Value {
        all,
        recent,
        frequent,
        added,
        candidates,
        never,
        silent,
        duplicates,
        cleanup,
        protectedPane, // raw value "protected" ("protected" is a C++ keyword)
        unknown,
        sources,
        backups,
        settings,
        about
    };
    static constexpr int count = about + 1;

    constexpr Pane(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    static const std::array<Pane, count> allCases;
    // Exactly one of the raw values; any other text is no pane.
    static std::optional<Pane> fromRaw(const QString& raw);

    QString rawValue() const;
    QString title() const;
    // The pane's symbol, the same in both languages.
    Symbol icon() const;
    // The explanation under the pane's header; empty for the panes that need none. The candidates
    // hint quotes the stored candidate age, read anew on each call.
    QString hint() const;

    Value value;
};
