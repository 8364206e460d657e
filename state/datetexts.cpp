#include "state/datetexts.h"

#include <cmath>

namespace DateTexts {
namespace {

// About 3,000 years either side of 2001: every real record, with room to spare, and far inside
// what QDateTime and a 64-bit count of milliseconds can hold.
constexpr double limit = 1e11;

QString format(const Lang::DateFormatter& f, Date date)
{
    return usable(date) ? f.format(Dates::toDateTime(date).toLocalTime()) : QStringLiteral("—");
}

// The short text of an age in whole days.
QString shortTextOfDays(qint64 n)
{
    if (n == 0)
        return L("bugün", "today");
    if (n <= 30)
        return L(QString::number(n) + QStringLiteral(" gün"), QString::number(n) + QLatin1Char('d'));
    if (n <= 364)
        return L(QString::number(n / 30) + QStringLiteral(" ay"), QString::number(n / 30) + QStringLiteral("mo"));
    return L(QString::number(n / 365) + QStringLiteral(" yıl"), QString::number(n / 365) + QLatin1Char('y'));
}

} // namespace

bool usable(Date date)
{
    return std::isfinite(date) && std::fabs(date) < limit;
}

QString full(Date date)
{
    return format(Lang::dateFormatter(QStringLiteral("d MMMM yyyy"), QStringLiteral("MMMM d, yyyy")), date);
}

QString medium(Date date)
{
    return format(Lang::dateFormatter(QStringLiteral("d MMM yyyy"), QStringLiteral("MMM d, yyyy")), date);
}

QString monthShort(Date date)
{
    return format(Lang::dateFormatter(QStringLiteral("MMM yyyy"), QStringLiteral("MMM yyyy")), date);
}

QString monthYear(Date date)
{
    return format(Lang::dateFormatter(QStringLiteral("MMMM yyyy"), QStringLiteral("MMMM yyyy")), date);
}

qint64 days(Date date, Date now)
{
    if (!usable(date) || !usable(now) || date >= now)
        return 0;
    // The calendar's day component: the days between the two local dates, less one when the
    // time of day has not come round yet, so a day across a change of clocks still counts whole.
    const QDateTime from = Dates::toDateTime(date).toLocalTime();
    const QDateTime to = Dates::toDateTime(now).toLocalTime();
    qint64 n = from.date().daysTo(to.date());
    if (from.time() > to.time())
        --n;
    return n < 1 ? 0 : n;
}

QString longText(std::optional<Date> date, Date now)
{
    if (!date)
        return L("hiç", "never");
    const qint64 n = days(*date, now);
    const QString d = QString::number(n);
    if (n == 0)
        return L("bugün", "today");
    if (n == 1)
        return L("dün", "yesterday");
    if (n <= 30)
        return L(d + QStringLiteral(" gün önce"), d + QStringLiteral(" days ago"));
    if (n <= 364) {
        const QString m = QString::number(n / 30);
        return L(m + QStringLiteral(" ay önce"),
                 n <= 59 ? QStringLiteral("1 month ago") : m + QStringLiteral(" months ago"));
    }
    const QString y = QString::number(n / 365);
    const qint64 rest = n % 365;
    if (n >= 1825 || rest < 90)
        return L(y + QStringLiteral(" yıl önce"),
                 n <= 729 ? QStringLiteral("1 year ago") : y + QStringLiteral(" years ago"));
    const QString m = QString::number(rest / 30);
    return L(y + QStringLiteral(" yıl ") + m + QStringLiteral(" ay önce"),
             y + QStringLiteral(" yr ") + m + QStringLiteral(" mo ago"));
}

QString shortText(Date date, Date now)
{
    return shortTextOfDays(days(date, now));
}

QStringList shortTexts()
{
    QStringList out;
    const auto add = [&out](qint64 n) {
        const QString text = shortTextOfDays(n);
        if (out.isEmpty() || out.last() != text)
            out.append(text);
    };
    for (qint64 n = 0; n < 365; ++n)
        add(n);
    for (qint64 years = 1; years <= 99; ++years)
        add(years * 365);
    return out;
}

QString duration(double seconds)
{
    // A billion hours is beyond any call history; past it, or not a number, the total is damaged.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 3.6e12)
        return QStringLiteral("—");
    const qint64 minutes = qint64(seconds / 60.0);
    if (minutes < 60) {
        const QString m = QString::number(std::max<qint64>(minutes, 1));
        return L(m + QStringLiteral(" dk"), m + QStringLiteral(" min"));
    }
    const QString h = QString::number(minutes / 60);
    const QString m = QString::number(minutes % 60);
    return L(h + QStringLiteral(" sa ") + m + QStringLiteral(" dk"),
             h + QStringLiteral(" h ") + m + QStringLiteral(" min"));
}

std::optional<qint64> dayNumber(Date date)
{
    if (!usable(date))
        return std::nullopt;
    return qint64(date / 86400.0);
}

} // namespace DateTexts
