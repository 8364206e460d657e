#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

// Dates in the data model are seconds since 2001-01-01 00:00:00 UTC, as the Mac's databases and
// the archive store them.
using Date = double;

namespace Dates {

inline constexpr double unixOffset = 978307200.0;  // 2001-01-01 in seconds since 1970
// The earliest date a sort ever needs: 0001-01-01, far before any record.
inline constexpr Date distantPast = -63114076800.0;

Date now();
Date fromUnix(double unixSeconds);
double toUnix(Date d);
QDateTime toDateTime(Date d);  // UTC; invalid for a date no QDateTime can hold (not a number)
Date fromDateTime(const QDateTime& dt);

// The calendar year of a date in the user's time zone, and in UTC.
int localYear(Date d);
int utcYear(Date d);
int currentYear();

// The calendar year of many dates in the user's time zone. Converting every date to local time is
// the slowest part of counting calls by year, so the instants where local years begin are kept
// and a date is placed between two of them. One object per thread.
class LocalYears {
public:
    int of(Date d);

private:
    Date start(int year);
    QHash<int, Date> starts_;
};

// ISO 8601 in UTC with whole seconds and "Z": 2024-05-01T10:00:00Z.
QString isoUTC(Date d);

}  // namespace Dates
