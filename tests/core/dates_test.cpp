#include "core/dates.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

// The fast local year agrees with the plain conversion on both sides of every new year, in zones
// east and west of UTC.
TEST(Dates, LocalYearsAgreeWithLocalYear)
{
    struct Zone {
        const char* name;
        int yearAtEve; // the year at 20:00 UTC on 31 December 2024
    };
    for (const Zone z : {Zone{"UTC", 2024}, Zone{"America/New_York", 2024}, Zone{"Asia/Tokyo", 2025},
                         Zone{"Pacific/Kiritimati", 2025}, Zone{"Pacific/Pago_Pago", 2024}}) {
        const char* zone = z.name;
        SCOPED_TRACE(zone);
        Fixtures::ScopedEnv tz("TZ", QString::fromLatin1(zone));
        tzset();
        Dates::LocalYears years;
        EXPECT_EQ(years.of(Fixtures::date("2024-12-31T20:00:00Z")), z.yearAtEve);
        for (int year = 1971; year <= 2060; ++year) {
            const Date start = Dates::fromDateTime(QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::LocalTime));
            for (const Date d : {start - 1, start, start + 0.5, start + 86400 * 180.0}) {
                ASSERT_EQ(years.of(d), Dates::localYear(d)) << Dates::isoUTC(d).toStdString();
            }
        }
    }
    tzset();
}

// A date no calendar holds (1e300, a NaN) is no date: checked() drops it, and every conversion
// gives its "no date" answer without overflowing into undefined behaviour.
TEST(Dates, OnlyTheYearsOneTo9999AreDates)
{
    EXPECT_TRUE(Dates::usable(Dates::firstUsable));
    EXPECT_FALSE(Dates::usable(Dates::distantPast)); // a sort's sentinel, below every date
    EXPECT_TRUE(Dates::usable(0));
    EXPECT_TRUE(Dates::usable(Dates::endOfUsable - 1));
    EXPECT_EQ(Dates::isoUTC(Dates::firstUsable), QStringLiteral("0001-01-01T00:00:00Z"));
    EXPECT_EQ(Dates::isoUTC(Dates::endOfUsable - 1), QStringLiteral("9999-12-31T23:59:59Z"));
    EXPECT_EQ(Dates::checked(12.5), std::optional<Date>(12.5));
    for (const double d : {Dates::endOfUsable, Dates::firstUsable - 1, 1e300, -1e300, std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(d);
        EXPECT_FALSE(Dates::usable(d));
        EXPECT_EQ(Dates::checked(d), std::nullopt);
        EXPECT_FALSE(Dates::toDateTime(d).isValid());
        EXPECT_EQ(Dates::isoUTC(d), QStringLiteral("?"));
        EXPECT_EQ(Dates::localYear(d), 0);
        EXPECT_EQ(Dates::utcYear(d), 0);
        Dates::LocalYears years;
        EXPECT_EQ(years.of(d), 0);
    }
}
