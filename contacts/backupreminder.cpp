/*
 * Keeps the pending backup reminder in step with the newest backup and the user's settings. Both
 * entry points end in reschedule, which replaces the earlier request under the same identifier.
 */
#include "contacts/backupreminder.h"

#include "core/lang.h"
#include "core/prefs.h"

#include <algorithm>

namespace BackupReminder {

void rescheduleFrom(const QList<BackupFile>& files, NotificationCenter& center, Date now)
{
    // Only the first file is looked at, so the list must be newest first, as BackupFile::listed
    // returns it.
    const std::optional<Date> last = files.isEmpty() ? std::nullopt : std::optional<Date>(files.constFirst().date);
    reschedule(last, Prefs::read(Prefs::reminderDays), Prefs::read(Prefs::systemNotification), center, now);
}

void reschedule(std::optional<Date> last, int days, bool enabled, NotificationCenter& center, Date now)
{
    // Removed before the check, so turning reminders off also withdraws one already pending.
    center.removePending({id});
    if (!enabled || days <= 0)
        return;
    const Date fire = last.value_or(now) + double(days) * 86400.0;
    NotificationRequest r;
    r.identifier = id;
    // At least a minute ahead, even when overdue: with a 7-day interval and a backup 10 days old,
    // fire lies 3 days back and the reminder comes in 60 seconds.
    r.fireDate = now + std::max(fire - now, 60.0);
    r.title = L("Rehber yedeği zamanı", "Time to back up your Contacts");
    // The number is the interval, not the time that has really passed.
    r.body = !last ? L("Rehberinin henüz yedeği yok. Korvalo'ı açıp tek tıkla yedek alabilirsin.",
                       "Your Contacts have no backup yet. Open Korvalo to make one with a single click.")
                   : L(QStringLiteral("Son rehber yedeğinin üzerinden ") + QString::number(days) +
                           QStringLiteral(" gün geçti. Korvalo'ı açıp yenisini alabilirsin."),
                       QStringLiteral("It's been ") + enCount(days, QStringLiteral("day"), QStringLiteral("days")) +
                           QStringLiteral(" since your last Contacts backup. Open Korvalo to make a new one."));
    r.sound = true;
    center.add(r);
}

bool requestPermission(NotificationCenter& center)
{
    return center.authorized();
}

} // namespace BackupReminder
