/*
 * Makes full backups of the address book and works out when the next one is due. A backup runs in
 * two steps, reading the cards and writing them, each through a function the caller may replace;
 * the default writer leaves staging, naming and reading back to BackupWriter, steered by the
 * target built here. Nothing is kept between calls.
 */
#include "contacts/contactbackup.h"

#include "contacts/backupwriter.h"
#include "contacts/cleanuperror.h"
#include "core/lang.h"
#include "platform/contactstore.h"
#include "platform/vcard.h"

namespace {

const QString prefix = QStringLiteral("rehber-yedegi-");

} // namespace

namespace ContactBackup {

QString dir()
{
    return BackupFile::folder("KORVALO_CONTACT_BACKUP_DIR", QStringLiteral("Rehber yedekleri"));
}

QList<BackupFile> list()
{
    return BackupFile::listed(dir(), {prefix});
}

QList<Contact> fetchAll()
{
    return ContactStore::contacts({VCard::requiredKeys, std::nullopt, std::nullopt, true});
}

BackupWriter::Target backupTarget(Date now)
{
    BackupWriter::Target target;
    target.folder = dir();
    target.prefix = prefix;
    // Every candidate of one backup carries the same stamp.
    target.stamp = [stamp = BackupFile::stamp(now)] { return stamp; };
    target.countedTR = "kişi";
    target.countedEN = "contacts";
    target.removeOnMismatch = true;
    target.of = BackupError::Of::fullBackup;
    return target;
}

QString write(const QList<Contact>& cards, Date now)
{
    // Without this, an empty address book would reach the read-back, which takes a file with no
    // card for an unreadable one and would give that as the reason.
    if (cards.isEmpty())
        throw BackupError(L("rehberde yedeklenecek kişi yok", "there are no contacts to back up"),
                          BackupError::Of::fullBackup);
    return BackupWriter::write(cards, backupTarget(now));
}

Made backUp(Date now, const std::function<QList<Contact>()>& fetch,
            const std::function<QString(const QList<Contact>& cards, Date now)>& writeFile)
{
    QList<Contact> cards;
    try {
        cards = fetch();
    } catch (const ContactStoreError& e) {
        // A store that cannot be read whole makes no backup that passes for a whole one.
        if (e.kind != ContactStoreError::damaged)
            throw;
        throw BackupError(e.description(), BackupError::Of::fullBackup);
    }
    Made made;
    made.count = cards.size();
    made.path = writeFile(cards, now);
    return made;
}

bool reminderDue(std::optional<Date> last, int intervalDays, Date now)
{
    if (intervalDays <= 0)
        return false;
    if (!last)
        return true;
    // With an interval of 7, a backup 604,799 seconds old is not due and one of 604,800 is. The
    // product is taken in double because in a 32-bit int it would overflow from 24,856 days on.
    return now - *last >= double(intervalDays) * 86400.0;
}

qint64 daysSince(Date date, Date now)
{
    const double days = (now - date) / 86400.0;
    // The cast drops the fraction: 172,799 seconds are just under 2 days and give 1.
    return days > 0 ? qint64(days) : 0;
}

} // namespace ContactBackup
