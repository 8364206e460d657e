#include "core/dates.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <ctime>

// The fast local year agrees with the plain conversion on both sides of every new year, in zones
// east and west of UTC.
TEST(Dates, LocalYearsAgreeWithLocalYear)
{
    struct Zone {
        const char* name;
        int yearAtEve;  // the year at 20:00 UTC on 31 December 2024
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
