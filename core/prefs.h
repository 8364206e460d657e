#pragma once

#include <QString>

// The names of the stored user preferences (AppSettings). The texts never change between
// versions: they are the names under which existing settings are found. Nothing registers
// defaults; each reader supplies its own for a missing key.
namespace Prefs {

// Text: the accepted terms version, empty until the terms are accepted.
inline const QString termsVersion = QStringLiteral("termsAcceptedVersion");
// Text: when the terms were accepted, ISO 8601 in UTC; written, never read.
inline const QString termsDate = QStringLiteral("termsAcceptedAt");
// Integer: the contacts-backup reminder interval in days, 30 while absent, 0 = off.
inline const QString reminderDays = QStringLiteral("backupReminderDays");
// Boolean: also remind by a desktop notification; false while absent.
inline const QString systemNotification = QStringLiteral("backupSystemNotification");
// Text: "light" or "dark" force the appearance; anything else follows the system.
inline const QString appearance = QStringLiteral("appAppearance");
// Integer: the age in years after which a contact without recent contact is a cleanup candidate;
// read through candidateYearsValue().
inline const QString candidateYears = QStringLiteral("candidateYears");
// Integer: minutes in the background after which the application locks; 0 or absent = only at
// launch.
inline const QString autoLockMinutes = QStringLiteral("autoLockMinutes");
// Integer: how often, in days, to suggest a look at the download page; 0 = off.
inline const QString updateReminderDays = QStringLiteral("updateReminderDays");
// Real: seconds since 1970 when the download page was last opened; 0 = never.
inline const QString updateCheckedAt = QStringLiteral("updateCheckedAt");

// The candidate age in years: the stored value when it is 1, 2, 3 or 5, otherwise (missing, 0, 4,
// negative, above 5, not a number) 2. Read from the store on every call, so a change in the
// settings takes effect at the next reading.
int candidateYearsValue();
// The contacts-backup reminder interval in days: the stored number (0 = off), 30 when missing or
// not a number. Read from the store on every call.
int reminderDaysValue();

// The integer and the real under a key, 0 when missing or not a number.
int integer(const QString& key);
double real(const QString& key);

} // namespace Prefs
