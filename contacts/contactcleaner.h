#pragma once

#include "contacts/backupwriter.h"
#include "platform/contact.h"

#include <QList>
#include <QString>

// Deleting cards from Contacts, only after a verified vCard backup of them.
namespace ContactCleaner {

// KORVALO_DELETED_DIR when set (even empty, which no backup can use), else
// "Korvalo/Silinen kişiler" in the user's documents folder. Worked out on each call.
QString backupDir();

// Writes the backup of cards about to be deleted or merged away ("<prefix>-<stamp>.vcf", the
// stamp of the current time, read again for each further candidate when the name is taken, then
// "-2", "-3" … before ".vcf"), reads it back and counts its cards; returns the verified file's path.
// Throws CleanupError::backupFailed: for no cards (before anything is made), for a count that
// differs (the file stays, for restoring) and with the system's reason for any other failure.
QString writeBackup(const QList<Contact>& cards, const QString& prefix = QStringLiteral("silinen-kisiler"));
// Where and under which names `writeBackup` puts a backup, and what its count check says.
BackupWriter::Target backupTarget(const QString& prefix);

} // namespace ContactCleaner
