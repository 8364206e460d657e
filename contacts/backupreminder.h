#pragma once

#include "contacts/backupfile.h"
#include "core/dates.h"
#include "platform/notificationcenter.h"

#include <QString>

#include <optional>

// The one pending notification that reminds of an overdue contacts backup, scheduled anew from
// scratch each time the backups or the reminder settings may have changed.
namespace BackupReminder {

// The identifier of the one request this ever schedules or removes.
inline const QString id = QStringLiteral("rehber-yedegi-hatirlatma");

// Removes the pending reminder; then, when `enabled` and `days` is above 0, schedules it for
// `days` × 86,400 seconds after `last` (after `now` without a backup), but never sooner than
// 60 seconds from `now`, so an overdue backup is reminded of a minute later. Never fails.
void reschedule(std::optional<Date> last, int days, bool enabled, NotificationCenter& center, Date now = Dates::now());
// The same from what the application holds, gathered here alone: the newest of `files` (newest
// first) as the last backup, and the stored interval ("reminderDays") and switch
// ("systemNotification").
void rescheduleFrom(const QList<BackupFile>& files, NotificationCenter& center, Date now);

// Whether notifications can be shown (the backups screen asks before turning them on).
bool requestPermission(NotificationCenter& center);

} // namespace BackupReminder
