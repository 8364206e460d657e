/*
 * Converts between Date, a count of seconds that differs from Unix time by unixOffset, and Qt's
 * date types. Only fromUnix and toUnix apply that shift; the other conversions go through them.
 * LocalYears caches year starts to save repeated time zone work.
 */
#include "engine/dates.h"

#include <QTimeZone>

#include <cmath>

namespace Dates {

Date now()
{
    return fromUnix(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

Date fromUnix(double unixSeconds)
{
    return unixSeconds - unixOffset;
}

double toUnix(Date d)
{
    return d + unixOffset;
}

QDateTime toDateTime(Date d)
{
    // Floor rounds down before 1970 too, where a plain cast would turn -0.5 ms into 0 instead of
    // -1.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(toUnix(d) * 1000.0)), Qt::UTC);
}

Date fromDateTime(const QDateTime& dt)
{
    return fromUnix(double(dt.toMSecsSinceEpoch()) / 1000.0);
}

int localYear(Date d)
{
    return toDateTime(d).toLocalTime().date().year();
}

int utcYear(Date d)
{
    return toDateTime(d).date().year();
}

int currentYear()
{
    return QDate::currentDate().year();
}

QString isoUTC(Date d)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(std::floor(toUnix(d))), Qt::UTC);
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

int LocalYears::of(Date d)
{
    // At UTC+3, 22:00 UTC on 31 December 2023 gives 2023 here; start(2024) is 21:00 UTC, so the
    // result becomes 2024.
    int year = utcYear(d);
    // A time zone moves the year by at most one either way.
    if (d < start(year))
        --year;
    else if (d >= start(year + 1))
        ++year;
    return year;
}

Date LocalYears::start(int year)
{
    const auto it = starts_.constFind(year);
    if (it != starts_.cend())
        return *it;
    const Date s = fromDateTime(QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::LocalTime));
    starts_.insert(year, s);
    return s;
}

}  // namespace Dates
