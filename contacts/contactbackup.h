#pragma once

#include "contacts/backupfile.h"
#include "core/dates.h"

#include <QList>
#include <QString>

#include <optional>

// The full contacts backups: their folder, their listing and the arithmetic of the reminder.
namespace ContactBackup {

// The file names begin with this, followed by the time stamp.
inline const QString prefix = QStringLiteral("rehber-yedegi-");

// KORVALO_CONTACT_BACKUP_DIR, else the Documents folder + "/Korvalo/Rehber yedekleri".
QString dir();
// The time stamp of a file name ("yyyy-MM-dd-HHmmss", local time), or nothing.
std::optional<Date> parseStamp(const QString& text);
// The full backups in dir(), newest first: files named prefix + ... + ".vcf", dated by the stamp
// after the prefix or, without one, by their modification date. Never fails: a missing or
// unreadable folder gives an empty list. Never creates the folder.
QList<BackupFile> list();
// Whether a backup is due: never with an interval of 0 or below; always without a last backup;
// otherwise once `intervalDays` whole days have passed since it.
bool reminderDue(std::optional<Date> last, int intervalDays, Date now);
// Whole days from `date` to `now`, 0 for a date in the future.
qint64 daysSince(Date date, Date now);

} // namespace ContactBackup
