#include "contacts/contactcleaner.h"

#include "contacts/backupfile.h"
#include "contacts/backupwriter.h"
#include "contacts/cleanuperror.h"
#include "core/dates.h"
#include "core/lang.h"

namespace ContactCleaner {

QString backupDir()
{
    return BackupFile::folder("KORVALO_DELETED_DIR", QStringLiteral("Silinen kişiler"));
}

BackupWriter::Target backupTarget(const QString& prefix)
{
    BackupWriter::Target target;
    target.folder = backupDir();
    target.prefix = prefix + QLatin1Char('-');
    // The clock is read again for each candidate: a clash that spans a change of second moves on
    // to the new second's stamp and keeps counting.
    target.stamp = [] { return BackupFile::stamp(Dates::now()); };
    target.countedTR = "kart";
    target.countedEN = "cards";
    return target;
}

QString writeBackup(const QList<Contact>& cards, const QString& prefix)
{
    if (cards.isEmpty())
        throw CleanupError::backupFailed(L("silinecek kart yok", "there are no cards to delete"));
    return BackupWriter::write(cards, backupTarget(prefix));
}

} // namespace ContactCleaner
