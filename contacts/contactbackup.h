#pragma once

#include "contacts/backupfile.h"
#include "contacts/backupwriter.h"
#include "core/dates.h"
#include "platform/contact.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Full contacts backups ("rehber-yedegi-<stamp>.vcf") and the arithmetic of the backup reminder.
namespace ContactBackup {

// The file names begin with this, followed by the time stamp.
inline const QString prefix = QStringLiteral("rehber-yedegi-");

// KORVALO_CONTACT_BACKUP_DIR when set (even empty, which no backup can use), else
// "Korvalo/Rehber yedekleri" in the user's documents folder. Worked out on each call; not created.
QString dir();

// The full backups in `dir()`, newest first (BackupFile::listed); never fails.
QList<BackupFile> list();

// Every card of the address book with the properties a vCard carries, linked cards of several
// accounts as one contact. Throws ContactStoreError.
QList<Contact> fetchAll();

// Writes the cards as one vCard file named with the stamp of `now` (a counter before ".vcf" when
// the name is taken), reads it back and counts its cards; returns the verified file's path. Throws
// BackupError: for no cards (before anything is made), for a count that differs (the
// file is removed), and with the system's reason for any other failure.
QString write(const QList<Contact>& cards, Date now = Dates::now());

// Where and under which names `write` puts a backup stamped `now`, and what its count check says.
BackupWriter::Target backupTarget(Date now);

// What a full backup made: how many cards it holds and the verified file.
struct Made {
    qsizetype count = 0;
    QString path;
};
// A full backup: every card (`fetch`), then the verified file of them stamped `now` (`writeFile`).
// Throws what either throws (ContactStoreError, BackupError); a store that cannot be read whole
// (ContactStoreError::damaged) is a BackupError with its reason. Slow: off the main thread.
Made backUp(Date now = Dates::now(), const std::function<QList<Contact>()>& fetch = fetchAll,
            const std::function<QString(const QList<Contact>& cards, Date now)>& writeFile = write);

// Whether a backup is due: never when the interval is 0 or below (the reminder is off), always
// without a backup, else when the last one is at least the interval's days old.
bool reminderDue(std::optional<Date> last, int intervalDays, Date now = Dates::now());
// Whole days since `date`, 0 for a date in the future.
qint64 daysSince(Date date, Date now = Dates::now());

} // namespace ContactBackup
