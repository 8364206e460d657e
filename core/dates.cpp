/*
 * Converts dates held as seconds since 2001 to and from Unix time, Qt date-times, calendar years
 * and ISO text. The offset between the two epochs is applied in fromUnix() and toUnix() alone, and
 * the other conversions go through them.
 */
#include "core/dates.h"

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
    if (!usable(d))
        return {};
    // Rounds down before 1970 too, where a plain cast would round towards zero: -0.5 ms becomes
    // -1, not 0.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(toUnix(d) * 1000.0)), Qt::UTC);
}

Date fromDateTime(const QDateTime& dt)
{
    return fromUnix(double(dt.toMSecsSinceEpoch()) / 1000.0);
}

int localYear(Date d)
{
    const QDateTime t = toDateTime(d);
    return t.isValid() ? t.toLocalTime().date().year() : 0;
}

int utcYear(Date d)
{
    const QDateTime t = toDateTime(d);
    return t.isValid() ? t.date().year() : 0;
}

int currentYear()
{
    return QDate::currentDate().year();
}

Date LocalYears::computeStart(int year)
{
    // A year before firstNear wraps to a huge slot, so one comparison covers both ends: 2024 gives
    // slot 54, 1969 gives 4294967295 and goes to the hash.
    const unsigned slot = unsigned(year - firstNear);
    if (slot >= near_.size())
        if (const auto it = far_.constFind(year); it != far_.cend())
            return *it;
    const Date s = fromDateTime(QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::LocalTime));
    if (slot < near_.size())
        near_[slot] = s;
    else
        far_.insert(year, s);
    return s;
}

QString isoUTC(Date d)
{
    if (!usable(d))
        return QStringLiteral("?");
    const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(std::floor(toUnix(d))), Qt::UTC);
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

} // namespace Dates
