#pragma once

#include "core/dates.h"
#include "core/lang.h"
#include "engine/records/people.h"

#include <QString>
#include <QStringList>

#include <optional>

// The shared date texts of the people screens: the four date formats and the relative age texts. Every function takes
// the current time, so that one drawing measures every date against the same instant.
//
// Dates come from other programs' databases: a stored value that is not a number or lies
// thousands of years away cannot be shown as a day, so it counts as no usable date (0 days, "—"
// in the formats) instead of reaching a conversion that would overflow.
namespace DateTexts {

// Whether a date can be turned into a calendar day.
bool usable(Date date);

// The four formats, in the interface language ("—" for an unusable date).
QString full(Date date);       // 4 Mart 2025 / March 4, 2025
QString medium(Date date);     // 4 Mar 2025 / Mar 4, 2025
QString monthShort(Date date); // Mar 2025
QString monthYear(Date date);  // Mart 2025 / March 2025

// Whole days from `date` to `now` as the user's calendar counts them (23 hours are 0 days, 25
// hours 1); 0 for a date in the future or an unusable one.
qint64 days(Date date, Date now);
// "dün", "3 gün önce", "1 yıl 4 ay önce" / "yesterday", "3 days ago", "1 yr 4 mo ago"; "hiç" /
// "never" for no date.
QString longText(std::optional<Date> date, Date now);
// "3 gün", "4 ay" / "3d", "4mo".
QString shortText(Date date, Date now);
// Every text shortText gives for an age of up to 99 years, each once, in the interface language:
// what a column of them has to make room for.
QStringList shortTexts();
// Total call time: "12 dk", "1 sa 5 dk" / "12 min", "1 h 5 min" (at least 1 minute). A total
// that is not a number or beyond any real call history reads "—".
QString duration(double seconds);

// The day number of a date (whole days since 2001-01-01 UTC, truncated toward zero), none for an
// unusable date.
std::optional<qint64> dayNumber(Date date);

} // namespace DateTexts
