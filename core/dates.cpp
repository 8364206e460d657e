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

int LocalYears::of(Date d)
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

Date LocalYears::start(int year)
{
    const auto compute = [year] { return fromDateTime(QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::LocalTime)); };
    const unsigned slot = unsigned(year - firstNear);
    if (slot < near_.size()) {
        Date& s = near_[slot];
        if (std::isnan(s))
            s = compute();
        return s;
    }
    const auto it = far_.constFind(year);
    if (it != far_.cend())
        return *it;
    return *far_.insert(year, compute());
}

QString isoUTC(Date d)
{
    if (!usable(d))
        return QStringLiteral("?");
    const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(std::floor(toUnix(d))), Qt::UTC);
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

} // namespace Dates
