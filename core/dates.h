#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

// Dates in the data model are seconds since 2001-01-01 00:00:00 UTC, as the Mac's databases and
// the archive store them.
using Date = double;

namespace Dates {

inline constexpr double unixOffset = 978307200.0; // 2001-01-01 in seconds since 1970
// The earliest date a sort ever needs: 0001-01-01 of the Julian calendar, before any date a record
// can hold.
inline constexpr Date distantPast = -63114076800.0;

// The dates a record can hold: from 0001-01-01 to the end of 9999, finite. Anything else (a NaN,
// 1e300 in a damaged file) is no date at all: converting it to a calendar or to milliseconds would
// overflow. Every date read from outside passes through checked().
inline constexpr Date firstUsable = -63113904000.0; // 0001-01-01T00:00:00Z
inline constexpr Date endOfUsable = 252423993600.0; // 10000-01-01T00:00:00Z
constexpr bool usable(double seconds)
{
    return seconds >= firstUsable && seconds < endOfUsable; // false for NaN too
}
inline std::optional<Date> checked(double seconds)
{
    return usable(seconds) ? std::optional<Date>(seconds) : std::nullopt;
}

// The dates a record of this computer's or a phone's history can really have: from 1995-01-01 to
// a day after `now` (a clock a little ahead). A date outside them (a value no clock wrote, a damaged
// or hand-edited file) is no date: kept anywhere, it would show as the latest or earliest contact for
// good. Every date the archive keeps, and every message date, passes through it.
inline constexpr Date firstPlausible = -189388800.0; // 1995-01-01T00:00:00Z
inline constexpr double plausibleAhead = 86400.0;
constexpr Date lastPlausible(Date now)
{
    return now + plausibleAhead;
}
constexpr bool plausible(double seconds, Date now)
{
    return seconds >= firstPlausible && seconds <= lastPlausible(now); // false for NaN too
}

Date now();
Date fromUnix(double unixSeconds);
double toUnix(Date d);
// UTC; an invalid QDateTime for a date that is not usable().
QDateTime toDateTime(Date d);
Date fromDateTime(const QDateTime& dt);

// The calendar year of a date in the user's time zone, and in UTC; 0 for one that is not usable().
int localYear(Date d);
int utcYear(Date d);
int currentYear();

// The calendar year of many dates in the user's time zone. Converting every date to local time is
// the slowest part of counting calls by year, so the instants where local years begin are kept
// and a date is placed between two of them. One object per thread.
class LocalYears {
  public:
    // 0 for a date that is not usable().
    int of(Date d)
    {
        if (!usable(d))
            return 0;
        // Off by at most one near a new year; a time zone moves the year by one at most as well.
        int year = 2001 + int(std::floor(d / 31556952.0));
        while (d < start(year))
            --year;
        while (d >= start(year + 1))
            ++year;
        return year;
    }

  private:
    Date start(int year)
    {
        const unsigned slot = unsigned(year - firstNear);
        if (slot < near_.size() && !std::isnan(near_[slot]))
            return near_[slot];
        return computeStart(year);
    }
    Date computeStart(int year);
    // The years most dates fall in are kept in a table (NaN: not yet known), the rest in a hash.
    static constexpr int firstNear = 1970;
    static constexpr size_t nearYears = 192;
    std::array<Date, nearYears> near_ = [] {
        std::array<Date, nearYears> a{};
        a.fill(std::numeric_limits<Date>::quiet_NaN());
        return a;
    }();
    QHash<int, Date> far_;
};

// ISO 8601 in UTC with whole seconds and "Z": 2024-05-01T10:00:00Z; "?" for a date that is not
// usable().
QString isoUTC(Date d);

} // namespace Dates
